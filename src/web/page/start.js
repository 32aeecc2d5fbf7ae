// The page as a host of the show, from its start. The show itself runs in
// WebAssembly: the page only brings it the clock (performance.now()), the
// reader's input and the screen, and shows what it decided. Each part of
// the page is a module of its own, made here and handed what it needs.
import { serialBoard } from "./board.js";
import { downloads } from "./downloads.js";
import { showEditor } from "./editor.js";
import { language, speakPage } from "./language.js";
import { player } from "./player.js";
import { whatPlays } from "./words.js";

// The page's own texts in its language before anything shows them.
speakPage(document.body);

let started = false;  // once the show has taken the query: the reader's input goes to it
// The reader's last press or click before the show was ready: played when it is.
let waiting = null;

function act(action) {
  if (started) action();
  else waiting = action;
}

const board = serialBoard();
const controls = player({ act, started: () => started, changed: board.feed });
// The editor and what plays each tell the other: made in turn, the first
// reaches the second only once the show has started.
const editor = showEditor({ act, player: controls, took: (text) => plays.tookShow(text) });
const plays = whatPlays({ act, player: controls, listShow: editor.showRead, listWords: editor.listWords });
const files = downloads({ act, playing: plays.current });

// ?text=MESSAGE puts the words on the sign, ?show=TEXT plays a show file's
// text instead of the built-in show (its items bring their own words, so
// ?text is then ignored), ?play presses "Пуск" on load, ?effect=N plays
// from effect N; anything else in the query is ignored. What the reader
// did meanwhile comes after.
function begin() {
  const query = new URLSearchParams(location.search);
  // Until a show file is taken, the editor lists the built-in show's
  // effects, 1 to 19: the show file that plays the built-in show.
  editor.listItems(Array.from({ length: controls.effects }, (_, i) => [i + 1, 1, []]));
  if (query.has("show")) {
    editor.open();  // a shared show is shown to its reader
    plays.useShow(query.get("show"));
  } else if (query.has("text")) {
    plays.useQueryText(query.get("text"));
  }
  controls.showLabels();
  const effect = /^[0-9]{1,2}$/.test(query.get("effect") || "") ? Number(query.get("effect")) : 0;
  if (effect >= 1 && effect <= controls.effects) controls.playEffect(effect);
  else if (query.has("play")) controls.press();
  started = true;
  performance.mark("runline-ready");
  const action = waiting;
  waiting = null;
  if (action) action();
}

// The show is ready: the first picture, then the labels and the query, in
// tasks of their own so that the page never stops answering for long.
function ready(M, compiled) {
  M._rl_use_language(language === "en" ? 1 : 0);
  setTimeout(() => {
    for (const part of [board, plays, editor]) part.ready(M);
    files.ready(M, compiled);
    controls.ready(M);
    // The tooltips the page was written with are Russian.
    if (language === "en") controls.showTips();
    setTimeout(begin, 0);
  }, 0);
}

// The show's WebAssembly is in the page, gzipped and in base64. The browser
// inflates and compiles it away from the page's thread while the page
// paints, so the sign and the labels show before the show is ready.
const wasm = "/*runline.wasm*/";
function instantiate(imports) {
  const inflated = fetch("data:application/octet-stream;base64," + wasm).then((r) =>
    new Response(r.body.pipeThrough(new DecompressionStream("gzip")), { headers: { "content-type": "application/wasm" } }));
  if (WebAssembly.instantiateStreaming) return WebAssembly.instantiateStreaming(inflated, imports);
  return inflated.then((r) => r.arrayBuffer()).then((bytes) => WebAssembly.instantiate(bytes, imports));
}
const failed = (error) => controls.showMessage(String(error));
let compiled = null;
RunlineModule({
  instantiateWasm(imports, receive) {
    instantiate(imports).then((result) => {
      compiled = result.module;
      receive(result.instance, result.module);
    }, failed);
    return {};
  },
}).then((M) => ready(M, compiled), failed);
