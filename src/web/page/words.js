// What the sign plays: the reader's words or a show file's text, as the
// core takes them, the reason when it refuses, and the address that shares
// what plays.
import { cString, toShowBuffer, toTextBuffer } from "./heap.js";

const wordsForm = document.getElementById("words");
const textField = document.getElementById("text");
const reason = document.getElementById("reason");
let M = null;  // the show, once ready
let player = null;  // these two as whatPlays() is given them
let listWords = null;
// The show the sign plays, as the downloads' worker takes it: the words of
// the built-in show (kind 0, "" for its own) or a show file's text (kind 1).
let playing = { kind: 0, text: "" };

// The address keeps what plays, so that a link shares it; one of ?text and
// ?show, the other left.
function keepInAddress(name, value, left) {
  try {
    const url = new URL(location.href);
    url.searchParams.set(name, value);
    url.searchParams.delete(left);
    history.replaceState(null, "", url);
  } catch (e) {
    // A page opened from a file may not rewrite its address; the show goes on.
  }
}

// A person's words: the core says whether the sign can show them and why
// not; taken, they stay in the address bar so that a link shares them, and
// the editor lists the show they play in.
function useText(text, pressNow) {
  toTextBuffer(M, text);
  const why = cString(M, M._rl_use_text(pressNow ? 1 : 0, performance.now()));
  reason.textContent = why;
  if (why) return false;
  playing = { kind: 0, text };
  player.showTips();
  listWords(text);
  return true;
}

// The editor's show was taken: it plays, and the address shares it.
function tookShow(text) {
  playing = { kind: 1, text };
  reason.textContent = "";
  keepInAddress("show", text, "text");
}

// act runs an action once the show has started; player is the player's
// controls; listShow(text) has the editor list a show file's text, taken
// or refused; listWords(text), the built-in show with the words taken.
export function whatPlays({ act, player: controls, listShow, listWords: listTheWords }) {
  player = controls;
  listWords = listTheWords;
  wordsForm.addEventListener("submit", (event) => {
    event.preventDefault();
    act(() => {
      if (!useText(textField.value, true)) return;
      keepInAddress("text", textField.value, "show");  // the words left the reader's show: so does a shared link
      player.afterHandler();
    });
  });
  return {
    ready(module) { M = module; },
    // ?text=MESSAGE: the words in their field and on the sign.
    useQueryText(text) {
      textField.value = text;
      useText(textField.value, false);
    },
    // ?show=TEXT: a show file's text in place of the built-in show. Refused,
    // the reason ("show:LINE: ...") stands where a refusal of the words does
    // and the built-in show plays; taken or not, the editor lists its items.
    useShow(text) {
      toShowBuffer(M, new TextEncoder().encode(text));
      const why = cString(M, M._rl_use_show(0, performance.now()));
      reason.textContent = why;
      if (!why) {
        playing = { kind: 1, text };
        player.showTips();
      }
      listShow(text);
    },
    tookShow,
    current: () => playing,
  };
}
