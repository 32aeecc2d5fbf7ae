// The page in headless Chromium: at moments reached on the browser's virtual
// time, the sign's pixels must equal runline-export's picture of the same
// moment, the labels must be highlighted as in the show, and the console
// must stay free of errors.
//
//   node tests/web/browser_test.mjs build-web/runline.html build/runline-export
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { Chromium, decodePng, recordCurrent } from "./chromium.mjs";

const [pagePath, exporter] = process.argv.slice(2).map((p) => p && resolve(p));
if (!pagePath || !exporter) {
  console.error("usage: browser_test.mjs PAGE.html RUNLINE-EXPORT");
  process.exit(2);
}
let page0;
try {
  page0 = readFileSync(pagePath);
} catch (e) {
  console.error(`browser_test: cannot read ${pagePath} (build it with scripts/build-web): ${e.message}`);
  process.exit(1);
}
const pageUrl = pathToFileURL(pagePath).href;
const sourceDir = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const work = mkdtempSync(join(tmpdir(), "runline-web-test-"));

let failures = 0;
function check(ok, what) {
  if (!ok) {
    ++failures;
    console.error(`FAIL: ${what}`);
  }
  return ok;
}

// --- the show as the exporter plays it -------------------------------------

// The sign `atMs` after the press, or after effect N's moment; with `show`,
// a show file's path, the sign of that show.
function exportPicture(atMs, scale, effect = 0, text = null, show = null) {
  const out = join(work, `at-${atMs}-x${scale}-e${effect}${text ? "-words" : ""}${show ? "-show" : ""}.png`);
  const args = ["--format", "png", "--at", String(atMs), "--scale", String(scale), "-o", out];
  if (effect) args.push("--effect", String(effect));
  if (text !== null) args.push("--text", text);
  if (show !== null) args.push("--show", show);
  execFileSync(exporter, args);
  return decodePng(readFileSync(out));
}

// Every tick of the show pressed at 0 (or of the show file `show`): its
// time, the interval after it and the labels lit after it.
function showTicks(show = null) {
  const out = join(work, show ? "own.trace" : "show.trace");
  execFileSync(exporter, ["--format", "trace", "-o", out, ...(show ? ["--show", show] : [])]);
  const lines = readFileSync(out, "utf8").trim().split("\n").filter((line) => !line.startsWith("#"));
  return lines.map((line) => {
    const [, t, , interval, labels] = line.split(" ");
    return { t: Number(t), interval: Number(interval), labels: labels === "-" ? [] : labels.split(",").map(Number) };
  });
}

// The middle of the interval that holds `target`, so that the moment never
// stands on a tick; and the labels lit then.
function momentNear(ticks, target) {
  let i = 0;
  while (i + 1 < ticks.length && ticks[i + 1].t <= target) ++i;
  const at = i + 1 < ticks.length ? Math.floor((ticks[i].t + ticks[i + 1].t) / 2) : Math.max(target, ticks[i].t + 10);
  return { at, labels: ticks[i].labels };
}

// --- the page ----------------------------------------------------------------

const readLabels = `Array.from(document.querySelectorAll("#labels button")).map((b, i) => ({
  label: i + 1, text: b.textContent, look: b.className,
  computed: getComputedStyle(b).backgroundColor, current: b.getAttribute("aria-current") }))`;

function highlighted(labels) {
  return labels.filter((l) => /\bbg2\b/.test(l.look)).map((l) => l.label);  // SysColor clHighlight
}

// The sign as rows of '#' and '.', one character per LED, read at the middle
// of each LED's cell.
function ledRows(picture) {
  const sx = picture.width / 674, sy = picture.height / 51;
  const rows = [];
  for (let r = 0; r < 7; ++r) {
    let row = "";
    for (let i = 0; i < 96; ++i) {
      const x = Math.floor((7 * i + 4) * sx), y = Math.floor((7 * r + 3.5) * sy);
      row += picture.rgb[(y * picture.width + x) * 3] > 127 ? "#" : ".";
    }
    rows.push(row);
  }
  return rows.join("\n");
}

function samePicture(actual, expected, what) {
  if (!check(actual.width === expected.width && actual.height === expected.height,
    `${what}: ${actual.width} x ${actual.height} pixels, expected ${expected.width} x ${expected.height}`)) return;
  let differing = 0;
  for (let i = 0; i < actual.rgb.length; i += 3) {
    if (actual.rgb[i] !== expected.rgb[i] || actual.rgb[i + 1] !== expected.rgb[i + 1] ||
        actual.rgb[i + 2] !== expected.rgb[i + 2]) ++differing;
  }
  check(differing === 0, `${what}: ${differing} pixels differ\npage:\n${ledRows(actual)}\nexporter:\n${ledRows(expected)}`);
}

// Only the sign's red and black: nothing smoothed or blended at this scale.
function onlyRedAndBlack(picture, what) {
  let other = 0, red = 0;
  for (let i = 0; i < picture.rgb.length; i += 3) {
    const [r, g, b] = [picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]];
    if (r === 255 && g === 0 && b === 0) ++red;
    else if (r !== 0 || g !== 0 || b !== 0) ++other;
  }
  check(other === 0 && red > 0, `${what}: ${other} pixels neither red nor black, ${red} red`);
}

// The sign as the screen shows it: the screenshot's frame runs the page's
// pending animation frame, which paints the last picture.
function signAfterFrame(tab, width = 674, height = 51) {
  return tab.screenshot(0, 0, width, height);
}

// Loads `url` and lets virtual time pass until the show is ready and has
// taken the query (the WebAssembly compiles in the background, in real time).
async function loadReady(tab, url) {
  await tab.navigateVirtual(url, 1);
  const ready = "performance.getEntriesByName('runline-ready').length > 0";
  for (let waited = 0; !(await tab.evaluate(ready)); waited += 5) {
    if (!check(waited < 5000, `${url}: the show not ready after ${waited} ms`)) return;
    await tab.advance(5);
  }
}

// Loads `url`, which presses "Пуск" on load, and returns when the press fell
// and the page's time now, on its virtual clock.
async function loadPressed(tab, url, what) {
  await tab.addInitScript(recordCurrent);
  await loadReady(tab, url);
  const pressedAt = await tab.evaluate("window.__current.length ? window.__current[0].t : null");
  check(pressedAt !== null, `${what}: the page did not press "Пуск" on load`);
  return { pressedAt, now: await tab.evaluate("performance.now()") };
}

// Plays the page from ?play on virtual time and compares it with the show
// (or the show file `show`) at each of `moments` (ascending, ms after the press).
async function compareShow(tab, url, moments, scale, what, signSize = [674, 51], show = null) {
  let { pressedAt, now } = await loadPressed(tab, url, what);
  if (pressedAt === null) return;
  for (const m of moments) {
    await tab.advance(pressedAt + m.at - now);
    now = await tab.evaluate("performance.now()");
    const picture = await signAfterFrame(tab, ...signSize);
    samePicture(picture, exportPicture(m.at, scale, 0, null, show), `${what}, ${m.at} ms after the press`);
    const labels = await tab.evaluate(readLabels);
    const lit = highlighted(labels);
    check(JSON.stringify(lit) === JSON.stringify(m.labels),
      `${what}, ${m.at} ms: labels ${lit} highlighted, the show has ${m.labels}`);
    const current = labels.filter((l) => l.current === "true").map((l) => l.label);
    check(current.length === 1 && m.labels.includes(current[0]),
      `${what}, ${m.at} ms: current label ${current}, highlighted ${m.labels}`);
  }
}

function noErrors(tab, what) {
  check(tab.errors.length === 0, `${what}: the console reported\n  ${tab.errors.join("\n  ")}`);
}

// Where the window puts the sign, "Пуск" and the labels, in pixels of its client area.
const windowLayout = {
  sign: { x: 0, y: 0, w: 674, h: 51 },
  start: { x: 512, y: 80, w: 75, h: 25 },
  labels: Array.from({ length: 19 }, (_, i) =>
    ({ x: i < 10 ? 0 : 216, y: 64 + 24 * (i < 10 ? i : i - 10), w: 209, h: 20 })),
};

// The page's layout in CSS pixels, and the font size of every text a reader reads.
const readLayout = `(() => {
  const box = (e) => { const r = e.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; };
  const labels = Array.from(document.querySelectorAll("#labels button"));
  const start = document.getElementById("start");
  return { sign: box(document.getElementById("sign")), start: box(start), labels: labels.map(box),
    fonts: [start, ...labels].map((e) => parseFloat(getComputedStyle(e).fontSize)),
    wordsFonts: Array.from(document.querySelectorAll("#words label, #words input, #words button"),
      (e) => parseFloat(getComputedStyle(e).fontSize)),
    scrollWidth: document.documentElement.scrollWidth };
})()`;

const overlap = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

// The captions as the core's table has them for every front end.
function windowCaptions() {
  const source = readFileSync(join(sourceDir, "src/app/captions.h"), "utf8");
  const table = source.slice(source.indexOf("kLabelCaptions"), source.indexOf("};", source.indexOf("kLabelCaptions")));
  return Array.from(table.matchAll(/"([^"]*)"/g), (m) => m[1]).filter((c) => c !== "");
}

// --- the cases ---------------------------------------------------------------

async function opensLikeTheWindow(browser) {
  const tab = await browser.newPage();
  await loadReady(tab, pageUrl);
  check(await tab.evaluate("document.title") === "Демонстрация эффектов \"бегущей строки\"", "the page's title");
  const labels = await tab.evaluate(readLabels);
  check(JSON.stringify(labels.map((l) => l.text)) === JSON.stringify(windowCaptions()),
    `the labels' captions: ${labels.map((l) => l.text)}`);
  check(highlighted(labels).length === 0 && labels.every((l) => l.current === null), "no label is lit before the press");
  check(labels[1].computed === "rgb(200, 208, 220)", `label 2 opens light grey-blue, not ${labels[1].computed}`);
  check(await tab.evaluate("document.activeElement.id") === "start", "\"Пуск\" has the focus");
  check(await tab.evaluate("document.getElementById('start').textContent") === "Пуск", "the button's caption");
  check(await tab.evaluate("document.querySelectorAll('ol#labels > li > button[type=button]').length") === 19,
    "the labels are one list of buttons");
  const sign = await signAfterFrame(tab);
  check(sign.rgb.every((v) => v === 0), "the sign opens black");
  // Nothing moves before the press.
  await tab.advance(3000);
  check((await signAfterFrame(tab)).rgb.every((v) => v === 0), "the sign stays black without a press");

  // Space on the focused button is a press; the show starts 20 ms later.
  await tab.send("Input.dispatchKeyEvent", { type: "keyDown", key: " ", code: "Space", windowsVirtualKeyCode: 32 });
  await tab.send("Input.dispatchKeyEvent", { type: "keyUp", key: " ", code: "Space", windowsVirtualKeyCode: 32 });
  await tab.advance(1000);
  const after = await tab.evaluate(readLabels);
  check(JSON.stringify(highlighted(after)) === "[1]" && after[0].current === "true", "Space pressed \"Пуск\"");
  check((await signAfterFrame(tab)).rgb.some((v) => v === 255), "the running line runs after Space");
  noErrors(tab, "the page before and after a press");
  await tab.close();
}

async function playsTheShow(browser, ticks) {
  const targets = [150, 1500, 4500, 9000, 15000, 21000, 27000, 33000, 40000, 47000, 55000, 61000,
    67000, 74000, 81000, 88000, 95000, 101000, 106500, 112000];
  const tab = await browser.newPage();
  await compareShow(tab, `${pageUrl}?play`, targets.map((t) => momentNear(ticks, t)), 1, "file://, ?play");
  noErrors(tab, "the whole show");
  await tab.close();
}

async function withScale(dpr, test) {
  const browser = await Chromium.launch([`--force-device-scale-factor=${dpr}`]);
  try {
    await test(browser);
  } finally {
    await browser.close();
  }
}

async function sharpAtAnyScale(ticks) {
  const moments = [momentNear(ticks, 9000), momentNear(ticks, 61000)];
  await withScale(2, async (browser) => {
    const tab = await browser.newPage();
    await compareShow(tab, `${pageUrl}?play`, moments, 2, "devicePixelRatio 2");
    noErrors(tab, "devicePixelRatio 2");
  });

  // Narrower than the window the sign takes the width: 337 CSS pixels at
  // two device pixels each are the window's 674 pixels, exactly.
  const narrowMoments = [momentNear(ticks, 4500), momentNear(ticks, 47000)];
  await withScale(2, async (browser) => {
    const tab = await browser.newPage({ width: 337, height: 700 });
    await compareShow(tab, `${pageUrl}?play`, narrowMoments, 1, "337 px at devicePixelRatio 2", [337, 25.5]);
    noErrors(tab, "337 px at devicePixelRatio 2");
  });

  // A phone 360 CSS pixels wide at three device pixels each, and a
  // fractional ratio: the LEDs stay sharp, the text stays legible.
  for (const [width, dpr] of [[360, 3], [500, 1.5]]) await withScale(dpr, async (browser) => {
    const what = `${width} px at ${dpr}`;
    const phone = await browser.newPage({ width, height: 640 });
    const { pressedAt, now } = await loadPressed(phone, `${pageUrl}?play`, what);
    await phone.advance(pressedAt + momentNear(ticks, 9000).at - now);
    const sign = await phone.evaluate(`(() => { const c = document.getElementById("sign");
      const r = c.getBoundingClientRect(); return { w: c.width, h: c.height, cssW: r.width, cssH: r.height }; })()`);
    check(sign.cssW === width && Math.abs(sign.cssH - width * 51 / 674) < 0.01,
      `${what}: the sign is ${sign.cssW} x ${sign.cssH} CSS pixels, not the width in the window's proportions`);
    check(Math.abs(sign.w - sign.cssW * dpr) < 1 && Math.abs(sign.h - sign.cssH * dpr) < 1,
      `${what}: the sign's canvas has ${sign.w} x ${sign.h} pixels for ${sign.cssW * dpr} x ${sign.cssH * dpr} on the screen`);
    onlyRedAndBlack(await signAfterFrame(phone, sign.cssW, sign.cssH), what);
    legibleList(await phone.evaluate(readLayout), width, what);
    noErrors(phone, what);
  });
}

// Below the window's width: "Пуск" and the labels follow the sign, each
// whole on the screen, in reading order, none over another, at 12 CSS
// pixels or more; nothing reaches past the right edge.
function legibleList(layout, width, what) {
  const small = [...layout.fonts, ...layout.wordsFonts].filter((f) => f < 12);
  check(small.length === 0, `${what}: text of ${small.join(", ")} px, under 12`);
  check(layout.scrollWidth <= width, `${what}: the page is ${layout.scrollWidth} px wide on a ${width}-px screen`);
  const boxes = [layout.start, ...layout.labels];
  boxes.forEach((b, i) => {
    check(b.x >= 0 && b.x + b.w <= width && b.y >= layout.sign.y + layout.sign.h,
      `${what}: ${i ? `label ${i}` : "Пуск"} at ${JSON.stringify(b)}, not below the sign and on the screen`);
    if (i > 0) {
      const p = boxes[i - 1];
      check(b.y > p.y || (b.y === p.y && b.x > p.x), `${what}: ${i ? `label ${i}` : "Пуск"} comes before what precedes it`);
    }
    boxes.slice(0, i).forEach((o, j) => check(!overlap(b, o), `${what}: boxes ${j} and ${i} overlap`));
  });
}

// At the window's width and wider the page is the window, pixel for pixel.
async function exactWhereTheWindowFits(browser) {
  for (const width of [674, 1000]) {
    const tab = await browser.newPage({ width, height: 400 });
    await loadReady(tab, pageUrl);
    const layout = await tab.evaluate(readLayout);
    const same = (a, b) => a.x === b.x && a.y === b.y && a.w === b.w && a.h === b.h;
    check(same(layout.sign, windowLayout.sign), `${width} px: the sign at ${JSON.stringify(layout.sign)}`);
    check(same(layout.start, windowLayout.start), `${width} px: "Пуск" at ${JSON.stringify(layout.start)}`);
    layout.labels.forEach((b, i) =>
      check(same(b, windowLayout.labels[i]), `${width} px: label ${i + 1} at ${JSON.stringify(b)}`));
    check(layout.fonts.every((f) => f === 13), `${width} px: fonts of ${layout.fonts} px, not the window's 13`);
    noErrors(tab, `${width} px`);
    await tab.close();
  }
}

async function fromAStaticServer(browser, ticks) {
  const server = createServer((req, res) => {
    if (new URL(req.url, "http://x").pathname !== "/runline.html") {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end(page0);
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  const url = `http://127.0.0.1:${server.address().port}/runline.html?play&lang=en&effect=`;
  const tab = await browser.newPage();
  await compareShow(tab, url, [momentNear(ticks, 33000)], 1, "a static server, unknown query parts");
  noErrors(tab, "a static server");
  await tab.close();
  server.close();
}

// When label N first lit in the show pressed at 0: effect N's moment.
function momentOfEffect(ticks, effect) {
  return effect === 1 ? 0 : ticks.find((t) => t.labels.includes(effect)).t;
}

// A moment `x` ms or a little later into effect N, never on a tick, as ms
// from the effect's moment.
function intoEffect(ticks, effect, x) {
  const start = momentOfEffect(ticks, effect);
  return momentNear(ticks, start + x).at - start;
}

async function expectEffectAt(tab, effect, x, what) {
  samePicture(await signAfterFrame(tab), exportPicture(x, 1, effect), `${what}: ${x} ms into effect ${effect}`);
  const labels = await tab.evaluate(readLabels);
  const current = labels.filter((l) => l.current === "true").map((l) => l.label);
  check(JSON.stringify(current) === JSON.stringify([effect]), `${what}: current label ${current}, not ${effect}`);
}

// The moment label N last became the current one, on the page's clock.
const currentSince = (effect) =>
  `(window.__current.filter((c) => c.label === ${effect}).pop() || { t: null }).t`;

async function key(tab, keyName, code, keyCode) {
  for (const type of ["keyDown", "keyUp"]) {
    await tab.send("Input.dispatchKeyEvent", { type, key: keyName, code, windowsVirtualKeyCode: keyCode });
  }
}

// ?effect=N, a click on a label, P and Pause, -> and <-: each plays the show
// from the effect's moment as the show started at 0 plays it.
async function navigates(browser, ticks) {
  const tab = await browser.newPage();
  await tab.addInitScript(recordCurrent);
  await loadReady(tab, `${pageUrl}?effect=7`);
  let since = await tab.evaluate(currentSince(7));
  if (!check(since !== null, "?effect=7 did not play effect 7")) return;
  for (const x of [intoEffect(ticks, 7, 1000), intoEffect(ticks, 7, 4000)]) {
    await tab.advance(since + x - await tab.evaluate("performance.now()"));
    await expectEffectAt(tab, 7, x, "?effect=7");
  }

  // A click on label 12 (right column, second row).
  for (const type of ["mousePressed", "mouseReleased"]) {
    await tab.send("Input.dispatchMouseEvent", { type, x: 216 + 100, y: 88 + 10, button: "left", clickCount: 1 });
  }
  since = await tab.evaluate(currentSince(12));
  const x12 = intoEffect(ticks, 12, 1500);
  await tab.advance(since + x12 - await tab.evaluate("performance.now()"));
  await expectEffectAt(tab, 12, x12, "a click on label 12");

  // P pauses: the sign stands still and the caption says so; P again goes
  // on, the show shifted by exactly the pause.
  await key(tab, "p", "KeyP", 80);
  const pausedAt = await tab.evaluate("performance.now()");
  check((await tab.evaluate("document.title")).endsWith(" — пауза"), "the caption shows the pause");
  await tab.advance(3000);
  await expectEffectAt(tab, 12, x12, "paused for 3 s");
  await key(tab, "Pause", "Pause", 19);
  check(!(await tab.evaluate("document.title")).includes("пауза"), "the caption after the pause");
  const pause = (await tab.evaluate("performance.now()")) - pausedAt;
  const after = intoEffect(ticks, 12, x12 + 700);
  await tab.advance(since + pause + after - await tab.evaluate("performance.now()"));
  await expectEffectAt(tab, 12, after, "after a pause");

  // -> plays effect 13, <- effect 12 again.
  await key(tab, "ArrowRight", "ArrowRight", 39);
  since = await tab.evaluate(currentSince(13));
  const x13 = intoEffect(ticks, 13, 500);
  await tab.advance(since + x13 - await tab.evaluate("performance.now()"));
  await expectEffectAt(tab, 13, x13, "->");
  await key(tab, "ArrowLeft", "ArrowLeft", 37);
  since = await tab.evaluate(currentSince(12));
  await tab.advance(since + x12 - await tab.evaluate("performance.now()"));
  await expectEffectAt(tab, 12, x12, "<-");
  check(/^Эффект 12 · [0-9]+,[0-9] с$/.test(await tab.evaluate("document.querySelectorAll('#labels button')[11].title")),
    "label 12's tooltip");
  noErrors(tab, "navigation");
  await tab.close();
}

// ?text=MESSAGE and the field below the form: the page plays the exporter's
// show of the same words; words the sign cannot show leave the show as it
// was and say why beside the field.
async function ownWords(browser) {
  const words = "Ёлка 2026!";
  const tab = await browser.newPage();
  await tab.addInitScript(recordCurrent);
  await loadReady(tab, `${pageUrl}?text=${encodeURIComponent(words)}&effect=19`);
  let since = await tab.evaluate(currentSince(19));
  await tab.advance(since + 300 - await tab.evaluate("performance.now()"));
  samePicture(await signAfterFrame(tab), exportPicture(300, 1, 19, words), "?text: 300 ms into effect 19");

  // Refused: the reason beside the field, the words and the address as they were.
  await tab.evaluate(`document.getElementById("text").value = "a\u20ACb"; document.getElementById("words").requestSubmit()`);
  const why = await tab.evaluate(`document.getElementById("reason").textContent`);
  check(/знак 2 сообщения, "€" \(U\+20AC\)/.test(why), `the reason beside the field: ${why}`);
  check(new URLSearchParams(await tab.evaluate("location.search")).get("text") === words, "a refusal keeps the address");

  // Taken: the show starts anew with them, and the address keeps them.
  const next = "Да";
  await tab.evaluate(`document.getElementById("text").value = "${next}"; document.getElementById("words").requestSubmit()`);
  check(await tab.evaluate(`document.getElementById("reason").textContent`) === "", "no reason once taken");
  const pressedAt = await tab.evaluate("window.__current.filter((c) => c.label === 1).pop().t");
  for (const at of [250, 1900]) {
    await tab.advance(pressedAt + at - await tab.evaluate("performance.now()"));
    samePicture(await signAfterFrame(tab), exportPicture(at, 1, 0, next), `the field's words, ${at} ms after they start`);
  }
  const search = new URLSearchParams(await tab.evaluate("location.search"));
  check(search.get("text") === next || pageUrl.startsWith("file:"), `the address keeps the words: ${search}`);
  check(/^Эффект 1 · 0,[0-9] с$/.test(await tab.evaluate("document.querySelectorAll('#labels button')[0].title")),
    "label 1's tooltip follows the words");
  noErrors(tab, "own words");
  await tab.close();
}

const labelIndex = `Array.from(document.querySelectorAll("#labels button")).indexOf(document.activeElement) + 1`;

// Tab goes from "Пуск" through the labels, the focused one shows it, Enter
// and Space play it; every label is a button that a screen reader names by
// its caption and describes by its tooltip. A click before the show is
// ready plays once it is.
async function keyboard(browser, ticks) {
  const tab = await browser.newPage();
  await tab.addInitScript(`${recordCurrent}
    document.addEventListener("DOMContentLoaded", () => {
      window.__early = performance.getEntriesByName("runline-ready").length === 0;
      // The dark sign and the labels' looks are there before the show is.
      const sign = document.getElementById("sign");
      window.__before = { painted: performance.getEntriesByName("runline-first-picture").length,
        canvas: [sign.width, sign.height], label2: getComputedStyle(document.querySelectorAll("#labels button")[1]).backgroundColor };
      document.querySelectorAll("#labels button")[4].click();
    });`);
  await loadReady(tab, pageUrl);
  check(await tab.evaluate("window.__early") === true, "the early click came after the show was ready");
  const before = await tab.evaluate("window.__before");
  check(before.painted === 1 && before.canvas.join() === "674,51" && before.label2 === "rgb(200, 208, 220)",
    `before the show was ready: ${JSON.stringify(before)}, not the dark sign and label 2's light grey-blue`);
  let since = await tab.evaluate(currentSince(5));
  if (check(since !== null, "a click on label 5 before the show was ready was lost")) {
    const x5 = intoEffect(ticks, 5, 700);
    await tab.advance(since + x5 - await tab.evaluate("performance.now()"));
    await expectEffectAt(tab, 5, x5, "a click before the show was ready");
  }

  await tab.evaluate("document.getElementById('start').focus()");
  for (let k = 1; k <= 19; ++k) {
    await key(tab, "Tab", "Tab", 9);
    check(await tab.evaluate(labelIndex) === k, `Tab number ${k} reached label ${await tab.evaluate(labelIndex)}`);
  }
  check(await tab.evaluate(`(() => { const b = document.activeElement;
    return b.matches(":focus-visible") && getComputedStyle(b).outlineStyle; })()`) === "dotted",
    "the focused label shows the focus");
  await tab.send("Input.dispatchKeyEvent", { type: "keyDown", key: "Tab", code: "Tab", windowsVirtualKeyCode: 9, modifiers: 8 });
  await tab.send("Input.dispatchKeyEvent", { type: "keyUp", key: "Tab", code: "Tab", windowsVirtualKeyCode: 9, modifiers: 8 });
  check(await tab.evaluate(labelIndex) === 18, "Shift+Tab goes back to label 18");

  for (const [name, code, keyCode, text, label] of [["Enter", "Enter", 13, "\r", 18], [" ", "Space", 32, " ", 6]]) {
    await tab.evaluate(`document.querySelectorAll("#labels button")[${label - 1}].focus()`);
    for (const type of ["keyDown", "keyUp"]) {
      await tab.send("Input.dispatchKeyEvent", { type, key: name, code, windowsVirtualKeyCode: keyCode, text: type === "keyDown" ? text : undefined });
    }
    since = await tab.evaluate(currentSince(label));
    if (!check(since !== null, `${code} on label ${label} played nothing`)) continue;
    const x = intoEffect(ticks, label, 300);
    await tab.advance(since + x - await tab.evaluate("performance.now()"));
    await expectEffectAt(tab, label, x, `${code} on label ${label}`);
  }

  await tab.send("Accessibility.enable");
  const { nodes } = await tab.send("Accessibility.getFullAXTree");
  const buttons = nodes.filter((n) => n.role?.value === "button" && /^Эффект/.test(n.description?.value || ""));
  const captions = windowCaptions().map((c) => c.trim());
  check(buttons.length === 19, `${buttons.length} labels are buttons with a description`);
  buttons.forEach((b, i) => {
    check(b.name?.value.trim() === captions[i] && new RegExp(`^Эффект ${i + 1} · [0-9]+,[0-9] с$`).test(b.description.value),
      `label ${i + 1}: a button named "${b.name?.value}", described "${b.description.value}"`);
  });
  noErrors(tab, "the keyboard");
  await tab.close();
}

// --- a show file of the reader's own in the address ---------------------------

const ownShow = "2\n11 OK\n1 AB\n9 Пока\n";
const ownShowFile = join(work, "own.show");
writeFileSync(ownShowFile, ownShow);
const showQuery = (text) => `show=${encodeURIComponent(text)}`;
const tipOf = (tab, effect) => tab.evaluate(`document.querySelectorAll("#labels button")[${effect - 1}].title`);
const reasonText = (tab) => tab.evaluate(`document.getElementById("reason").textContent`);

// Where each item starts in the exporter's show and its effect (the items
// here are of different effects, each lighting its own label): when the
// tick after the last one of the item before falls due. An item of effect 1
// begins there with its press's picture, its first tick comes after.
function itemStarts(ticks) {
  const starts = [];
  ticks.forEach((tick, i) => {
    if (i === 0) starts.push({ t: 0, effect: tick.labels[0] });
    else if (tick.labels.join() !== ticks[i - 1].labels.join())
      starts.push({ t: ticks[i - 1].t + ticks[i - 1].interval, effect: tick.labels[0] });
  });
  return starts;
}

// ?show=TEXT&play plays the show file as the exporter does, item after
// item, with the item's effect highlighted; ?text is ignored beside it.
// The labels' tooltips say each effect's length in it, or that it has none.
async function playsAShowFile(browser, ticks, items) {
  const targets = [1000, 3900, 5000, 6200, 6600, 7000, 9000, 10800, 12000];
  const tab = await browser.newPage();
  await compareShow(tab, `${pageUrl}?play&text=${encodeURIComponent("Да")}&${showQuery(ownShow)}`,
    targets.map((t) => momentNear(ticks, t)), 1, "?show=&play", [674, 51], ownShowFile);
  check(await reasonText(tab) === "", "a show taken leaves no reason beside the field");
  check(await tipOf(tab, 5) === "Эффект 5 · нет в этом показе", `label 5's tooltip: ${await tipOf(tab, 5)}`);
  const length11 = ((items[2].t - items[1].t) / 1000).toFixed(1).replace(".", ",");
  check(await tipOf(tab, 11) === `Эффект 11 · ${length11} с`, `label 11's tooltip: ${await tipOf(tab, 11)}`);
  noErrors(tab, "a show file");
  await tab.close();
}

async function click(tab, x, y) {
  for (const type of ["mousePressed", "mouseReleased"]) {
    await tab.send("Input.dispatchMouseEvent", { type, x, y, button: "left", clickCount: 1 });
  }
}
// The middle of label N of the left column (1 to 10).
const leftLabel = (effect) => [100, 64 + 24 * (effect - 1) + 10];

// `x` ms into `item` (nudged off its ticks), on
// the page's clock from `since`, the moment the page began it.
async function expectItemAt(tab, ticks, item, since, x, what) {
  const at = momentNear(ticks, item.t + x).at;
  const wait = since + at - item.t - await tab.evaluate("performance.now()");
  if (!check(wait >= 0, `${what}: ${at - item.t} ms into the item has passed`)) return;
  if (wait > 0) await tab.advance(wait);
  samePicture(await signAfterFrame(tab), exportPicture(at, 1, 0, null, ownShowFile), `${what}: ${at - item.t} ms into the item`);
  const current = (await tab.evaluate(readLabels)).filter((l) => l.current === "true").map((l) => l.label);
  check(JSON.stringify(current) === JSON.stringify([item.effect]), `${what}: current label ${current}, not ${item.effect}`);
}

// A label plays the show file's first item of its effect, -> and <- the
// next and the previous item; a label of an effect the show lacks does
// nothing, before the press and while it plays. The words of the field
// then leave the show for the built-in one.
async function navigatesAShowFile(browser, ticks, items) {
  const tab = await browser.newPage();
  await tab.addInitScript(recordCurrent);
  await loadReady(tab, `${pageUrl}?${showQuery(ownShow)}`);
  await click(tab, ...leftLabel(5));
  await tab.advance(1000);
  check(await tab.evaluate("window.__current.length") === 0, "label 5, not in the show, played something");
  check((await signAfterFrame(tab)).rgb.every((v) => v === 0), "the sign stays black after label 5");

  await click(tab, ...leftLabel(9));
  let since = await tab.evaluate(currentSince(9));
  if (!check(since !== null, "label 9 did not play the show's item of effect 9")) return;
  await expectItemAt(tab, ticks, items[3], since, 1000, "label 9");
  for (const [keyName, keyCode, item, x] of [["ArrowLeft", 37, 2, 120], ["ArrowLeft", 37, 1, 700]]) {
    await key(tab, keyName, keyName, keyCode);
    since = await tab.evaluate(currentSince(items[item].effect));
    await expectItemAt(tab, ticks, items[item], since, x, `${keyName} to item ${item + 1}`);
  }
  await click(tab, ...leftLabel(5));
  await expectItemAt(tab, ticks, items[1], since, 2200, "label 5 while item 2 plays");
  await key(tab, "ArrowRight", "ArrowRight", 39);
  since = await tab.evaluate(currentSince(items[2].effect));
  await expectItemAt(tab, ticks, items[2], since, 100, "ArrowRight to item 3");

  await tab.evaluate(`document.getElementById("text").value = "Да"; document.getElementById("words").requestSubmit()`);
  check(/^Эффект 5 · [0-9]+,[0-9] с$/.test(await tipOf(tab, 5)), `the words left the show: label 5's tooltip ${await tipOf(tab, 5)}`);
  check(!new URLSearchParams(await tab.evaluate("location.search")).has("show") || pageUrl.startsWith("file:"),
    "the address keeps a show the words left");
  noErrors(tab, "a show file's navigation");
  await tab.close();
}

// A show file the core refuses: its one line stands where a refusal of the
// words does, and the page plays the built-in show.
async function refusesABadShowFile(browser, ticks) {
  const tab = await browser.newPage();
  await compareShow(tab, `${pageUrl}?play&${showQuery("# shop\n2\n12 X\n")}`,
    [momentNear(ticks, 1500), momentNear(ticks, 4500)], 1, "a refused show");
  const why = await reasonText(tab);
  check(why === "show:3: эффект 12 не показывает слов (эффекты со словами: 1, 3, 9, 10, 11, 14, 15, 16 и 19)",
    `the reason beside the field: ${why}`);
  check(/^Эффект 5 · [0-9]+,[0-9] с$/.test(await tipOf(tab, 5)), `label 5's tooltip: ${await tipOf(tab, 5)}`);
  noErrors(tab, "a refused show");
  await tab.close();
}

// The page in the reader's language: Russian by default, English with
// ?lang=en or a browser that asks for English; its own texts and the core's
// messages both, the show's captions and labels the same in either.
async function speaksTheReadersLanguage(browser) {
  const tooLong = "Двадцать один знак!!!";
  const texts = `({
    lang: document.documentElement.lang,
    editor: document.querySelector("#editor h2").textContent,
    prompt: document.querySelector("label[for=text]").textContent,
    item: document.querySelector("#items .item").getAttribute("aria-label"),
    effect: document.querySelector("#items .item label").firstChild.textContent.trim(),
    usb: document.getElementById("usb-title").textContent,
    label: document.querySelectorAll("#labels button")[6].textContent,
    start: document.getElementById("start").textContent,
    title: document.title,
  })`;
  const refused = `document.getElementById("text").value = ${JSON.stringify(tooLong)};
    document.getElementById("words").requestSubmit(); document.getElementById("reason").textContent`;
  const seen = {};
  for (const [name, query] of [["ru", ""], ["en", "?lang=en"]]) {
    const tab = await browser.newPage();
    await loadReady(tab, pageUrl + query);
    await tab.evaluate(`document.getElementById("workshop").open = true`);
    for (let waited = 0; !(await tab.evaluate(`document.querySelector("#items .item") !== null`)); waited += 5) {
      if (!check(waited < 2000, "the editor's items are not listed")) return;
      await tab.advance(5);
    }
    seen[name] = { ...(await tab.evaluate(texts)), why: await tab.evaluate(refused), tip: await tipOf(tab, 5) };
    noErrors(tab, `the page in ${name}`);
    await tab.close();
  }
  const { ru, en } = seen;
  const expect = (what, actual, wanted) => check(actual === wanted, `${what}: ${JSON.stringify(actual)}, not ${JSON.stringify(wanted)}`);
  expect("the default language", ru.lang, "ru");
  expect("?lang=en", en.lang, "en");
  expect("the editor's title", [ru.editor, en.editor].join(" | "), "Свой показ | Your show");
  expect("an item", [ru.item, en.item].join(" | "), "Пункт 1 | Item 1");
  expect("an item's effect", [ru.effect, en.effect].join(" | "), "Эффект | Effect");
  expect("the board's title", [ru.usb, en.usb].join(" | "), "Плата по USB | Board over USB");
  check(en.prompt.startsWith("Words on the sign: 1 to 16 characters"), `the words' prompt in English: ${en.prompt}`);
  expect("the words refused", [ru.why, en.why].join(" | "),
    "знаков в сообщении: 21; на табло помещается не больше 16 | the message has 21 characters; the sign holds at most 16");
  check(/^Эффект 5 · [0-9]+,[0-9] с$/.test(ru.tip) && /^Effect 5 · [0-9]+\.[0-9] s$/.test(en.tip),
    `label 5's tooltips: ${ru.tip} | ${en.tip}`);
  for (const part of ["label", "start", "title"]) expect(`the show's own ${part} in English`, en[part], ru[part]);

  // A browser that asks for English gets it, unless ?lang=ru says otherwise.
  const english = await Chromium.launch(["--lang=en-US", "--accept-lang=en-US,en"]);
  try {
    for (const [query, lang] of [["", "en"], ["?lang=ru", "ru"]]) {
      const tab = await english.newPage();
      await loadReady(tab, pageUrl + query);
      expect(`an English browser, ${query || "no query"}`, await tab.evaluate("document.documentElement.lang"), lang);
      await tab.close();
    }
  } finally {
    await english.close();
  }
}

const browser = await Chromium.launch();
try {
  await speaksTheReadersLanguage(browser);
  const ticks = showTicks();
  await opensLikeTheWindow(browser);
  await playsTheShow(browser, ticks);
  await navigates(browser, ticks);
  await ownWords(browser);
  await keyboard(browser, ticks);
  await exactWhereTheWindowFits(browser);
  await sharpAtAnyScale(ticks);
  await fromAStaticServer(browser, ticks);
  const ownTicks = showTicks(ownShowFile);
  const items = itemStarts(ownTicks);
  if (check(JSON.stringify(items.map((i) => i.effect)) === "[2,11,1,9]", `the show's items: ${JSON.stringify(items)}`)) {
    await playsAShowFile(browser, ownTicks, items);
    await navigatesAShowFile(browser, ownTicks, items);
  }
  await refusesABadShowFile(browser, ticks);
} catch (e) {
  ++failures;
  console.error(`FAIL: ${e.stack || e}`);
} finally {
  await browser.close();
  rmSync(work, { recursive: true, force: true });
}
console.log(failures ? `${failures} failed` : "all passed");
process.exit(failures ? 1 : 0);
