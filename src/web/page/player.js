// The player's controls: the sign, the labels, "Пуск", the window's keys,
// the clock that wakes the show, the caption and the error box. The show
// decides; this brings it the time and the reader's input and shows what it
// decided.
import { cString } from "./heap.js";

const sign = document.getElementById("sign");
const labels = Array.from(document.querySelectorAll("#labels button"));
let M = null;  // the show, once ready
let started = () => false;  // these two as player() is given them
let changed = () => {};
let context = null;
let timer = 0;
let timerWake = 0;
let frameRequested = false;
let clearedScreen = true;
let labelVersion = -1;
let errorCount = 0;

// Waits for the next tick's deadline; the show decides when that is.
function schedule() {
  clearTimeout(timer);
  const wake = M._rl_next_wake();
  if (wake < 0) return;
  timerWake = wake;
  timer = setTimeout(onTimer, Math.max(0, Math.ceil(wake - performance.now())));
}

// A timeout never runs before its delay, but performance.now() is coarsened
// and may read a little earlier than the wake-up it waited for; taken as it
// reads, the tick would wait another (clamped, 4-ms) timeout and run late.
function onTimer() {
  M._rl_fire(Math.max(performance.now(), timerWake));
  afterHandler();
}

function press() {
  M._rl_press(performance.now());
  afterHandler();
}

function playEffect(effect) {
  M._rl_play_effect(effect, performance.now());
  afterHandler();
}

// What a handler changed reaches the page: the labels now, the picture at
// the next animation frame (only the last one of a frame is ever painted).
function afterHandler() {
  showLabels();
  showErrors();
  // While paused the caption says so; the layout stays as it is.
  const caption = cString(M, M._rl_caption());
  if (document.title !== caption) document.title = caption;
  if (!frameRequested) {
    frameRequested = true;
    requestAnimationFrame(paint);
  }
  schedule();
  changed();
}

function paint() {
  frameRequested = false;
  const w = sign.width, h = sign.height;
  const pixels = M._rl_paint(w, h, clearedScreen ? 1 : 0);
  clearedScreen = false;
  if (!pixels) return;
  context.putImageData(new ImageData(new Uint8ClampedArray(M.HEAPU8.buffer, pixels, w * h * 4), w, h), 0, 0);
}

function showLabels() {
  const version = M._rl_label_version();
  if (version === labelVersion) return;
  labelVersion = version;
  const current = M._rl_current_label();
  labels.forEach((label, i) => {
    const look = M._rl_label_look(i + 1);
    label.className = `bg${look >> 4} fg${look & 15}`;
    if (i + 1 === current) label.setAttribute("aria-current", "true");
    else label.removeAttribute("aria-current");
  });
}

// The tooltips follow what the sign plays: each label's length, or why it
// plays nothing in the reader's own show; such a label is dimmed, as a
// control that does nothing is.
function showTips() {
  labels.forEach((label, i) => {
    label.title = cString(M, M._rl_effect_tip(i + 1));
    if (M._rl_effect_absent(i + 1)) label.setAttribute("aria-disabled", "true");
    else label.removeAttribute("aria-disabled");
  });
}

function showMessage(message) {
  const box = document.getElementById("error");
  box.querySelector("p").textContent = message;
  if (!box.open) box.show();
}

// A handler's error is shown and the show goes on, as in the window.
function showErrors() {
  const count = M._rl_error_count();
  if (count === errorCount) return;
  errorCount = count;
  showMessage(cString(M, M._rl_last_error()));
}

// The canvas always has one pixel per device pixel, so the LEDs stay sharp
// at any zoom, devicePixelRatio or page scale.
function fitSign(w, h) {
  if (w === sign.width && h === sign.height && !clearedScreen) return;
  sign.width = Math.max(w, 1);
  sign.height = Math.max(h, 1);
  clearedScreen = true;
  paint();
}

// The show is ready: its first picture at once, without waiting for the
// observer's first frame.
function ready(module) {
  M = module;
  context = sign.getContext("2d", { alpha: false });
  new ResizeObserver((entries) => {
    const entry = entries[entries.length - 1];
    const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
    if (box) fitSign(box.inlineSize, box.blockSize);
    else fitSign(Math.round(entry.contentRect.width * devicePixelRatio), Math.round(entry.contentRect.height * devicePixelRatio));
  }).observe(sign, { box: "device-pixel-content-box" });
  const bounds = sign.getBoundingClientRect();
  fitSign(Math.round(bounds.width * devicePixelRatio), Math.round(bounds.height * devicePixelRatio));
}

// The window's keys: P (or the same key on a Russian layout) and Pause
// pause and resume, -> and <- go to the next and the previous effect.
// Space and Enter stay with the focused button.
function onKey(event) {
  if (!started() || event.ctrlKey || event.altKey || event.metaKey) return;
  if (event.target.closest("input, select")) return;  // the keys are the fields' own there
  const now = performance.now();
  if (["p", "P", "з", "З", "Pause"].includes(event.key)) {
    if (!event.repeat) M._rl_toggle_pause(now);
  } else if (event.key === "ArrowRight") {
    M._rl_step_effect(1, now);
  } else if (event.key === "ArrowLeft") {
    M._rl_step_effect(-1, now);
  } else {
    return;
  }
  event.preventDefault();
  afterHandler();
}

// act(action) runs the action once the show has started (the last one asked
// before that, when it does); started() says whether it has; changed() is
// told after each change reached the page, for whoever else follows the show.
export function player(parts) {
  ({ started, changed } = parts);
  // Labels and "Пуск" are buttons: a click, Enter and Space reach them alike.
  document.getElementById("start").addEventListener("click", () => parts.act(press));
  labels.forEach((label, i) => {
    label.addEventListener("click", () => parts.act(() => playEffect(i + 1)));
  });
  document.addEventListener("keydown", onKey);
  return { ready, press, playEffect, afterHandler, showLabels, showTips, showMessage, effects: labels.length };
}
