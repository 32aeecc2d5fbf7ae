// The page as the sign's workshop, in headless Chromium: a show built in the
// editor by keyboard alone, the address that shares it, a refusal beside
// its item, a file opened and dropped, and the downloads byte for byte what
// runline-export writes for the same show, made in a worker while the page
// keeps answering, and cancelled.
//
//   node tests/web/workshop_test.mjs build-web/runline.html build/runline-export
import { execFileSync, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { Chromium, decodePng, recordCurrent } from "./chromium.mjs";

const [pagePath, exporter] = process.argv.slice(2).map((p) => p && resolve(p));
if (!pagePath || !exporter) {
  console.error("usage: workshop_test.mjs PAGE.html RUNLINE-EXPORT");
  process.exit(2);
}
const pageUrl = pathToFileURL(pagePath).href;
const work = mkdtempSync(join(tmpdir(), "runline-workshop-test-"));

let failures = 0;
function check(ok, what) {
  if (!ok) {
    ++failures;
    console.error(`FAIL: ${what}`);
  }
  return ok;
}

// --- the exporter ------------------------------------------------------------

let files = 0;
function showFile(text) {
  const path = join(work, `show-${++files}.txt`);
  writeFileSync(path, text);
  return path;
}

// What runline-export writes for the show file `show` (null: the built-in
// show), to a file named `name`.
function exported(show, args, name) {
  const out = join(work, `${++files}-${name}`);
  execFileSync(exporter, [...(show ? ["--show", show] : []), ...args, "-o", out]);
  return readFileSync(out);
}

// The exporter's refusal of a show file, without its "runline-export: FILE:LINE: ",
// in Russian as the page's is.
function refusal(show) {
  const env = { ...process.env, LANG: "ru_RU.UTF-8" };
  delete env.LC_ALL;
  delete env.LC_MESSAGES;
  const run = spawnSync(exporter, ["--show", show, "--format", "trace", "-o", join(work, "refused.trace")], { encoding: "utf8", env });
  return run.stderr.trim().replace(/^runline-export: [^:]*:[0-9]+: /, "");
}

// The ticks of a show file pressed at 0: their times and the labels lit.
function ticksOf(show) {
  const lines = exported(show, ["--format", "trace"], "show.trace").toString().trim().split("\n");
  return lines.filter((line) => !line.startsWith("#")).map((line) => {
    const [, t, , , labels] = line.split(" ");
    return { t: Number(t), labels: labels === "-" ? [] : labels.split(",").map(Number) };
  });
}

// A moment near `target` in the middle of a tick's interval, never on a tick.
function between(ticks, target) {
  let i = 0;
  while (i + 1 < ticks.length && ticks[i + 1].t <= target) ++i;
  return i + 1 < ticks.length ? Math.floor((ticks[i].t + ticks[i + 1].t) / 2) : ticks[i].t + 10;
}

// --- the page ----------------------------------------------------------------

async function loadReady(tab, url) {
  await tab.navigateVirtual(url, 1);
  const ready = "performance.getEntriesByName('runline-ready').length > 0";
  for (let waited = 0; !(await tab.evaluate(ready)); waited += 5) {
    if (!check(waited < 5000, `${url}: the show not ready after ${waited} ms`)) return;
    await tab.advance(5);
  }
}

async function key(tab, name, code, keyCode, { text, shift } = {}) {
  const modifiers = shift ? 8 : 0;
  await tab.send("Input.dispatchKeyEvent", { type: "keyDown", key: name, code, windowsVirtualKeyCode: keyCode, text, modifiers });
  await tab.send("Input.dispatchKeyEvent", { type: "keyUp", key: name, code, windowsVirtualKeyCode: keyCode, modifiers });
}
const enter = (tab) => key(tab, "Enter", "Enter", 13, { text: "\r" });
const down = (tab) => key(tab, "ArrowDown", "ArrowDown", 40);
async function type(tab, text) {
  for (const c of text) await tab.send("Input.dispatchKeyEvent", { type: "keyDown", key: c, text: c });
}
async function selectAll(tab) {
  await tab.send("Input.dispatchKeyEvent", { type: "keyDown", key: "a", code: "KeyA", windowsVirtualKeyCode: 65, modifiers: 2, commands: ["selectAll"] });
  await tab.send("Input.dispatchKeyEvent", { type: "keyUp", key: "a", code: "KeyA", windowsVirtualKeyCode: 65, modifiers: 2 });
}

// A button pressed as a reader presses it: focused, then Enter.
async function press(tab, id) {
  await tab.evaluate(`document.getElementById("${id}").focus()`);
  await enter(tab);
}

// Where the focus is: the control's class or id, and its item (from 0; -1: none).
const focus = `(() => { const e = document.activeElement; const row = e.closest("#items li");
  return { what: e.id || e.className, item: row ? Array.from(row.parentNode.children).indexOf(row) : -1 }; })()`;

// Tab (or Shift+Tab) until the focus is on `what` (of item `item`), as a
// reader would.
async function tabTo(tab, what, item = -1, { back } = {}) {
  for (let presses = 0; presses < 60; ++presses) {
    const at = await tab.evaluate(focus);
    if (at.what === what && at.item === item) return true;
    await key(tab, "Tab", "Tab", 9, { shift: back });
  }
  return check(false, `Tab never reached ${what} of item ${item + 1}`);
}

// The editor as a reader sees it: each item's effect, words shown and count.
const readEditor = `Array.from(document.querySelectorAll("#items li"), (row) => ({
  effect: Number(row.querySelector(".effect").value),
  words: Array.from(row.querySelectorAll(".words"), (l) => l.hidden ? null : l.querySelector("input").value).filter((w) => w !== null),
  count: Number(row.querySelector(".count").value),
  why: row.querySelector(".why").textContent }))`;
const showInAddress = `new URLSearchParams(location.search).get("show")`;
const showReason = `document.getElementById("show-reason").textContent`;
const currentSince = (effect) => `(window.__current.filter((c) => c.label === ${effect}).pop() || { t: null }).t`;

function samePicture(actual, expected, what) {
  let differing = actual.width === expected.width && actual.height === expected.height ? 0 : -1;
  for (let i = 0; differing >= 0 && i < actual.rgb.length; ++i) if (actual.rgb[i] !== expected.rgb[i]) ++differing;
  check(differing === 0, `${what}: the sign differs from the exporter's picture (${differing} bytes)`);
}

// The sign `x` ms after `since` (the page's time an item or the show began)
// against the exporter's picture of the show file at `at`.
async function expectSign(tab, since, x, show, at, what) {
  const wait = since + x - await tab.evaluate("performance.now()");
  if (!check(wait >= 0, `${what}: ${x} ms has passed`)) return;
  if (wait > 0) await tab.advance(wait);
  samePicture(await tab.screenshot(0, 0, 674, 51), decodePng(exported(show, ["--format", "png", "--at", String(at)], "at.png")), what);
}

// Every download the browser makes, by name, as it completes.
class Downloads {
  static async start(browser) {
    const downloads = new Downloads(browser);
    await browser.send("Browser.setDownloadBehavior", { behavior: "allowAndName", downloadPath: downloads.dir, eventsEnabled: true });
    return downloads;
  }

  constructor(browser) {
    this.dir = join(work, "downloads");
    mkdirSync(this.dir, { recursive: true });
    this.names = new Map();
    this.done = [];
    browser.listeners.push((m) => {
      if (m.method === "Browser.downloadWillBegin") this.names.set(m.params.guid, m.params.suggestedFilename);
      if (m.method === "Browser.downloadProgress" && m.params.state === "completed") {
        this.done.push({ name: this.names.get(m.params.guid), bytes: readFileSync(join(this.dir, m.params.guid)) });
      }
    });
  }

  // What `act` downloads, complete within `ms` of real time; on virtual
  // time the tab's clock moves on meanwhile, as the worker's answer needs.
  async of(tab, act, ms, virtual = true) {
    const count = this.done.length;
    await act();
    return this.after(tab, count, ms, virtual);
  }

  // The download that completes after the first `count`.
  async after(tab, count, ms, virtual = true) {
    for (const until = Date.now() + ms; this.done.length === count && Date.now() < until;) {
      if (virtual) await tab.advance(10);
      else await new Promise((ok) => setTimeout(ok, 10));
    }
    return this.done[count] || { name: `nothing within ${ms} ms (${[...this.names.values()]})`, bytes: Buffer.alloc(0) };
  }
}

function sameFile(download, name, expected, what) {
  check(download.name === name, `${what}: downloaded as ${download.name}, not ${name}`);
  check(Buffer.compare(download.bytes, expected) === 0,
    `${what}: ${download.bytes.length} bytes, not the exporter's ${expected.length} (or they differ)`);
}

// --- the cases -----------------------------------------------------------------

// From the built-in show's 19 items to a show of two, by keyboard alone:
// Enter on "Свой показ" opens the editor, Enter on "Убрать" nineteen times (the focus stays on "Убрать" of the item
// that takes the removed one's place), "Добавить", the arrows in the
// effect's list, the words typed, the count stepped up, an item moved up.
// Every edit taken is in the address and plays from its item.
async function buildsAShowByKeyboard(browser) {
  const tab = await browser.newPage({ width: 900, height: 700 });
  await tab.addInitScript(recordCurrent);
  await loadReady(tab, pageUrl);
  // The editor opens on demand, with the built-in show's 19 effects.
  check(await tab.evaluate(`!document.getElementById("workshop").open`), "the editor is open before it is asked for");
  if (!(await tabTo(tab, "editor"))) return tab;
  await enter(tab);
  // The editor makes its rows as it opens.
  for (let waited = 0; (await tab.evaluate(readEditor)).length === 0 && waited < 1000; waited += 10) await tab.advance(10);
  check(await tab.evaluate(`document.getElementById("workshop").open`), "Enter on \"Свой показ\" did not open the editor");
  const listed = await tab.evaluate(readEditor);
  check(listed.map((i) => i.effect).join() === Array.from({ length: 19 }, (_, i) => i + 1).join() &&
    listed.every((i) => i.count === 1 && i.words.every((w) => w === "")), "the editor lists the built-in show's 19 effects");

  if (!(await tabTo(tab, "remove", 0))) return tab;
  for (let i = 0; i < 19; ++i) await enter(tab);
  check((await tab.evaluate(readEditor)).length === 0, "Enter on \"Убрать\" 19 times left items");
  check((await tab.evaluate(focus)).what === "add", "the focus after the last item went elsewhere than \"Добавить\"");
  check(await tab.evaluate(showReason) === "нет пунктов; в файле показа 1–256 эффектов, по одному в строке («9 ОТКРЫТО»)",
    `an empty show is refused beside the list: ${await tab.evaluate(showReason)}`);

  await enter(tab);  // "Добавить": effect 1, the focus in its list of effects
  for (let i = 0; i < 8; ++i) await down(tab);
  await key(tab, "Tab", "Tab", 9);
  await type(tab, "ОТКРЫТО");
  await enter(tab);
  await key(tab, "Tab", "Tab", 9);
  await key(tab, "ArrowUp", "ArrowUp", 38);
  await enter(tab);
  if (!(await tabTo(tab, "add", -1, { back: true }))) return tab;
  await enter(tab);
  for (let i = 0; i < 11; ++i) await down(tab);
  await tabTo(tab, "up", 1);
  await enter(tab);
  check(JSON.stringify(await tab.evaluate(focus)) === JSON.stringify({ what: "up", item: 0 }),
    `after "Выше" the focus is on ${JSON.stringify(await tab.evaluate(focus))}, not on the moved item's "Выше"`);

  const text = "12\n9*2 ОТКРЫТО\n";
  const editor = await tab.evaluate(readEditor);
  check(JSON.stringify(editor.map(({ effect, words, count }) => ({ effect, words, count }))) ===
    JSON.stringify([{ effect: 12, words: [], count: 1 }, { effect: 9, words: ["ОТКРЫТО"], count: 2 }]),
    `the editor holds ${JSON.stringify(editor)}`);
  check(await tab.evaluate(showInAddress) === text, `the address holds the show ${JSON.stringify(await tab.evaluate(showInAddress))}`);

  // The move played the moved item, now the first, from its start.
  const show = showFile(text);
  const ticks = ticksOf(show);
  const since = await tab.evaluate(currentSince(12));
  if (check(since !== null, "the moved item of effect 12 did not play")) {
    const x = between(ticks, 1500);
    await expectSign(tab, since, x, show, x, "item 1 after the move");
  }

  // What a screen reader reads: each item a group named by its place, each
  // field by its label, the downloads and the file's buttons by their words.
  await tab.send("Accessibility.enable");
  const { nodes } = await tab.send("Accessibility.getFullAXTree");
  const named = (role) => nodes.filter((n) => n.role?.value === role && !n.ignored).map((n) => n.name?.value);
  const groups = named("group").filter((n) => /^Пункт/.test(n));
  check(groups.join() === "Пункт 1,Пункт 2", `the items' groups: ${groups}`);
  check(named("combobox").filter((n) => n === "Эффект").length === 2, `the effects' lists: ${named("combobox")}`);
  check(named("textbox").filter((n) => n === "Слова").length === 1, `the words' fields: ${named("textbox")}`);
  check(named("spinbutton").filter((n) => n === "Раз").length === 2, `the counts: ${named("spinbutton")}`);
  const buttons = named("button");
  for (const [name, count] of [["Выше", 2], ["Ниже", 2], ["Убрать", 2], ["Добавить", 1], ["Открыть…", 1],
    ["Сохранить показ", 1], ["GIF", 1], ["PNG", 1], ["Для платы (runline_show.h)", 1]]) {
    check(buttons.filter((b) => b === name).length === count, `${count} button(s) "${name}": ${buttons.join(", ")}`);
  }
  return tab;
}

// A word the font lacks: the core's refusal beside the item, the show and
// the address as they were; put right, it plays from that item.
async function refusesAnItem(tab) {
  const before = await tab.evaluate(showInAddress);
  const lit = await tab.evaluate("window.__current.length");
  await tab.evaluate(`document.querySelectorAll("#items li")[1].querySelector(".words input").focus()`);
  await selectAll(tab);
  await type(tab, "a€b");
  await enter(tab);
  const why = (await tab.evaluate(readEditor))[1].why;
  check(why === refusal(showFile("12\n9*2 a€b\n")), `beside item 2: ${why}`);
  check(await tab.evaluate(showInAddress) === before, "a refused edit changed the address");
  await tab.advance(500);
  check(await tab.evaluate("window.__current.length") === lit, "a refused edit changed what plays");

  await selectAll(tab);
  await type(tab, "Да");
  await enter(tab);
  check((await tab.evaluate(readEditor)).every((i) => i.why === ""), "the refusal stays once the words are right");
  check(await tab.evaluate(showInAddress) === "12\n9*2 Да\n", `the address: ${await tab.evaluate(showInAddress)}`);
  check(await tab.evaluate("document.querySelectorAll('#labels button')[8].getAttribute('aria-current')") === "true",
    "the edited item 2 (effect 9) does not play");
}

// The address opened anew plays the show it holds; its downloads are the
// exporter's files of that show: the GIF, the picture of a moment, the
// board's header, and the show file itself.
async function theAddressAndTheDownloads(browser, downloads, url) {
  const text = "12\n9*2 Да\n";
  const show = showFile(text);
  const tab = await browser.newPage({ width: 900, height: 700 });
  await tab.addInitScript(recordCurrent);
  await loadReady(tab, url);
  const editor = await tab.evaluate(readEditor);
  check(await tab.evaluate(`document.getElementById("workshop").open`), "the editor is closed on a shared show");
  check(JSON.stringify(editor.map((i) => [i.effect, i.words, i.count])) === JSON.stringify([[12, [], 1], [9, ["Да"], 2]]),
    `the address opened anew lists ${JSON.stringify(editor)}`);
  await tab.evaluate(`document.getElementById("start").focus()`);
  await key(tab, " ", "Space", 32, { text: " " });
  const pressed = await tab.evaluate(currentSince(12));
  if (!check(pressed !== null, "\"Пуск\" did not play the show from the address")) return;
  const ticks = ticksOf(show);
  const at = between(ticks, 2600);
  await expectSign(tab, pressed, at, show, at, "the show from the address");

  // The picture of this moment, as the page's time stands still.
  sameFile(await downloads.of(tab, () => press(tab, "png"), 20000), "runline.png",
    exported(show, ["--format", "png", "--at", String(at)], "at.png"),
    `PNG ${at} ms after the press`);
  sameFile(await downloads.of(tab, () => press(tab, "gif"), 60000), "runline.gif",
    exported(show, ["--format", "gif"], "show.gif"), "GIF");
  sameFile(await downloads.of(tab, () => press(tab, "board"), 60000), "runline_show.h",
    exported(show, ["--format", "packed"], "runline_show.h"), "the board's header");
  sameFile(await downloads.of(tab, () => press(tab, "save"), 20000), "show.txt", Buffer.from(text), "the show file");
  check(tab.errors.length === 0, `the console reported\n  ${tab.errors.join("\n  ")}`);
  return tab;
}

// "Открыть…" takes a file from the disk: a refused one is listed with its
// item at fault named with its line, and nothing else changes; a good one
// is listed and plays, and is in the address, its comments kept. A file
// dropped on the page is opened alike.
async function opensAndDropsFiles(tab, downloads) {
  const { root } = await tab.send("DOM.getDocument");
  const { nodeId } = await tab.send("DOM.querySelector", { nodeId: root.nodeId, selector: "#file" });
  const before = await tab.evaluate(showInAddress);
  const bad = join(work, "shop.txt");
  writeFileSync(bad, "# shop\n9 ОТКРЫТО\n12 X\n");
  await tab.send("DOM.setFileInputFiles", { nodeId, files: [bad] });
  const marked = `(${readEditor}).map((i) => i.why).join("|")`;
  for (let waited = 0; !(await tab.evaluate(marked)).includes("shop") && waited < 2000; waited += 10) await tab.advance(10);
  const listed = await tab.evaluate(readEditor);
  check(JSON.stringify(listed.map((i) => [i.effect, i.words, i.count, i.why])) ===
    JSON.stringify([[9, ["ОТКРЫТО"], 1, ""], [12, ["X"], 1, `shop.txt:3: ${refusal(bad)}`]]),
    `a refused file is listed: ${JSON.stringify(listed)}`);
  check(await tab.evaluate(showInAddress) === before, "a refused file changed the address");

  const good = join(work, "new-year.txt");
  const goodText = "# new year\n16 \"С НОВЫМ\" \"ГОДОМ!\"\n\n  # twice\n3*2 Ура\n# end\n";
  writeFileSync(good, goodText);
  await tab.send("DOM.setFileInputFiles", { nodeId, files: [good] });
  for (let waited = 0; (await tab.evaluate(showInAddress)) !== goodText && waited < 2000; waited += 10) await tab.advance(10);
  const editor = await tab.evaluate(readEditor);
  check(JSON.stringify(editor.map((i) => [i.effect, i.words, i.count])) ===
    JSON.stringify([[16, ["С НОВЫМ", "ГОДОМ!"], 1], [3, ["Ура"], 2]]), `the file opened lists ${JSON.stringify(editor)}`);
  check(await tab.evaluate(showInAddress) === goodText, `the opened file's address: ${await tab.evaluate(showInAddress)}`);
  check(await tab.evaluate("document.querySelectorAll('#labels button')[15].getAttribute('aria-current')") === "true",
    "the opened file's first item (effect 16) does not play");
  sameFile(await downloads.of(tab, () => press(tab, "save"), 20000), "new-year.txt", Buffer.from(goodText),
    "the opened show saved, its comments kept");
  // An item removed leaves its comments above the item in its place.
  await tab.evaluate(`document.querySelector("#items li .remove").click()`);
  check(await tab.evaluate(showInAddress) === "# new year\n\n  # twice\n3*2 Ура\n# end\n",
    `the comments after an item removed: ${JSON.stringify(await tab.evaluate(showInAddress))}`);

  await tab.evaluate(`(() => {
    const data = new DataTransfer();
    data.items.add(new File(["7\\n"], "wave.txt", { type: "text/plain" }));
    document.getElementById("sign").dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
  })()`);
  for (let waited = 0; (await tab.evaluate(showInAddress)) !== "7\n" && waited < 2000; waited += 10) await tab.advance(10);
  check(JSON.stringify((await tab.evaluate(readEditor)).map((i) => i.effect)) === "[7]", "the dropped file is not listed");
  check(await tab.evaluate(showInAddress) === "7\n", "the dropped file is not in the address");
  check(tab.errors.length === 0, `the console reported\n  ${tab.errors.join("\n  ")}`);
}

// A field of the editor changed as a reader changes it.
const setField = (item, name, value) => `(() => {
  const f = document.querySelectorAll("#items li")[${item}].querySelector(".${name}");
  f.value = ${JSON.stringify(value)};
  f.dispatchEvent(new Event("change", { bubbles: true }));
})()`;
const dimmed = `Array.from(document.querySelectorAll("#labels button"), (b, i) => b.getAttribute("aria-disabled") ? i + 1 : 0).filter((k) => k)`;

// A shared show the core refuses is listed all the same, its item at fault
// marked with the exporter's reason: an edit elsewhere is refused beside it
// and the address keeps the shared show; mended, it plays and the address
// holds it. The labels of the effects it lacks are dimmed. Words typed in
// their field play in the built-in show, and the editor lists its effects
// with them: an edit makes that a show of the reader's own.
async function mendsASharedShow(browser) {
  const shared = "# shop\n9 ОТКРЫТО\n12 ЗАКРЫТО\n3 Привет\n";
  const tab = await browser.newPage({ width: 900, height: 700 });
  await loadReady(tab, `${pageUrl}?show=${encodeURIComponent(shared)}`);
  const why = refusal(showFile(shared));
  const listed = async () => (await tab.evaluate(readEditor)).map((i) => [i.effect, i.words, i.count, i.why]);
  let items = await listed();
  check(JSON.stringify(items) === JSON.stringify([[9, ["ОТКРЫТО"], 1, ""], [12, ["ЗАКРЫТО"], 1, `show:3: ${why}`], [3, ["Привет"], 1, ""]]),
    `the refused shared show is listed: ${JSON.stringify(items)}`);
  check(await tab.evaluate(showInAddress) === shared, `the refused shared show left the address: ${await tab.evaluate(showInAddress)}`);
  await tab.evaluate(setField(0, "count", "2"));
  items = await listed();
  check(items[1][3] === why && items[0][3] === "", `an edit elsewhere in the refused show: ${JSON.stringify(items)}`);
  check(await tab.evaluate(showInAddress) === shared, `an edit elsewhere changed the address: ${await tab.evaluate(showInAddress)}`);
  check((await tab.evaluate(dimmed)).length === 0, `labels dimmed in the built-in show: ${await tab.evaluate(dimmed)}`);

  await tab.evaluate(setField(1, "effect", "10"));
  const mended = "# shop\n9*2 ОТКРЫТО\n10 ЗАКРЫТО\n3 Привет\n";
  check(await tab.evaluate(showInAddress) === mended, `the mended show's address: ${await tab.evaluate(showInAddress)}`);
  check((await listed()).every((i) => i[3] === ""), "the mended show is still marked");
  const lacking = Array.from({ length: 19 }, (_, i) => i + 1).filter((k) => ![3, 9, 10].includes(k));
  check(JSON.stringify(await tab.evaluate(dimmed)) === JSON.stringify(lacking), `the labels dimmed: ${await tab.evaluate(dimmed)}`);
  const looks = await tab.evaluate(`Array.from(document.querySelectorAll("#labels button"), (b) => [b.className, getComputedStyle(b).color])`);
  check(looks[3][0] === looks[2][0] && looks[3][1] !== looks[2][1], `label 4 looks as label 3 does: ${JSON.stringify(looks)}`);

  await tab.evaluate(`document.getElementById("text").focus()`);
  await selectAll(tab);
  await type(tab, "Привет");
  await enter(tab);
  const withWords = [1, 3, 9, 10, 11, 14, 15, 16, 19];
  // Effect 16 shows its second phrase's field too, empty: it unfolds the words twice.
  const words = (k) => (k === 16 ? ["Привет", ""] : withWords.includes(k) ? ["Привет"] : []);
  const builtIn = Array.from({ length: 19 }, (_, i) => [i + 1, words(i + 1), 1, ""]);
  items = await listed();
  check(JSON.stringify(items) === JSON.stringify(builtIn), `the words typed list ${JSON.stringify(items)}`);
  check(await tab.evaluate(showReason) === "Слова заменили показ: идёт встроенный показ с ними. Правка пункта сделает из него свой показ.",
    `the editor on the words typed: ${await tab.evaluate(showReason)}`);
  check(await tab.evaluate(`new URLSearchParams(location.search).get("text")`) === "Привет" && await tab.evaluate(showInAddress) === null,
    `the words typed are not in the address: ${await tab.evaluate("location.search")}`);
  check((await tab.evaluate(dimmed)).length === 0, `labels dimmed with the words typed: ${await tab.evaluate(dimmed)}`);
  await tab.evaluate(setField(18, "count", "2"));
  const own = builtIn.map(([k, words]) => `${k}${k === 19 ? "*2" : ""}${words.length ? " " + words[0] : ""}\n`).join("");
  check(await tab.evaluate(showInAddress) === own && await tab.evaluate(showReason) === "",
    `an edit of the words' show: ${await tab.evaluate(showInAddress)} (${await tab.evaluate(showReason)})`);
  check(tab.errors.length === 0, `the console reported\n  ${tab.errors.join("\n  ")}`);
  await tab.close();
}

// Words from the address are the core's to refuse, whole, as the
// exporter refuses them: a NUL is no character of the sign, and a long
// text is counted, not cut. A show file of old Mac line ends (CR alone)
// plays or is refused as the exporter plays or refuses it.
async function refusesAsTheExporter(browser) {
  const tab = await browser.newPage({ width: 900, height: 700 });
  const reason = `document.getElementById("reason").textContent`;
  const nul = join(work, "nul.txt");
  writeFileSync(nul, "OK\0junk\n");
  // The exporter in the page's language, Russian.
  const env = { ...process.env, LANG: "ru_RU.UTF-8" };
  delete env.LC_ALL;
  delete env.LC_MESSAGES;
  const exporterSays = (args) => spawnSync(exporter, [...args, "--format", "trace", "-o", join(work, "refused.trace")],
    { encoding: "utf8", env }).stderr.trim().replace(/^runline-export: (--text|--phrases: '[^']*':1): /, "");
  const long = "A".repeat(100000);
  for (const [query, args] of [["OK%00junk", ["--phrases", nul]], [long, ["--text", long]]]) {
    await loadReady(tab, `${pageUrl}?text=${query}`);
    const expected = exporterSays(args);
    check(await tab.evaluate(reason) === expected && /знак/.test(expected),
      `?text=${query.slice(0, 12)}: the page says "${await tab.evaluate(reason)}", the exporter "${expected}"`);
  }
  const mac = "# shop\r9 ОТКРЫТО\r12\r";
  const macFile = showFile(mac);
  await loadReady(tab, `${pageUrl}?show=${encodeURIComponent(mac)}`);
  const expected = spawnSync(exporter, ["--show", macFile, "--format", "trace", "-o", join(work, "mac.trace")], { encoding: "utf8", env })
    .stderr.trim().replace(`runline-export: ${macFile}`, "show");
  check(await tab.evaluate(reason) === expected, `a CR-only show: the page says "${await tab.evaluate(reason)}", the exporter "${expected}"`);
  check(tab.errors.length === 0, `the console reported\n  ${tab.errors.join("\n  ")}`);
  await tab.close();
}

// The whole built-in show's GIF in real time: the page answers a click
// within 100 ms while the worker makes it, and it is the exporter's; a GIF
// cancelled never arrives, and the next download comes from a new worker.
async function aLongGif(browser, downloads) {
  const tab = await browser.newPage({ width: 900, height: 700 });
  await tab.addInitScript(`window.__clicks = [];
    document.addEventListener("click", (event) => {
      if (event.target.closest("#labels")) window.__clicks.push({ late: performance.now() - event.timeStamp,
        making: !document.getElementById("progress").hidden });
    }, true);`);
  await tab.navigate(pageUrl);
  for (let waited = 0; !(await tab.evaluate("performance.getEntriesByName('runline-ready').length")) && waited < 10000; waited += 20) {
    await new Promise((ok) => setTimeout(ok, 20));
  }
  const making = `(() => { const p = document.getElementById("progress"); return !p.hidden && p.position > 0; })()`;
  const started = Date.now();
  const before = downloads.done.length;
  await press(tab, "gif");
  while (!(await tab.evaluate(making)) && Date.now() - started < 20000) await new Promise((ok) => setTimeout(ok, 5));
  for (let k = 0; k < 5; ++k) {
    for (const type of ["mousePressed", "mouseReleased"]) {
      await tab.send("Input.dispatchMouseEvent", { type, x: 100, y: 64 + 24 * k + 10, button: "left", clickCount: 1 });
    }
    await new Promise((ok) => setTimeout(ok, 30));
  }
  const gif = await downloads.after(tab, before, 120000, false);
  const took = Date.now() - started;
  sameFile(gif, "runline.gif", exported(null, ["--format", "gif"], "built-in.gif"), "the built-in show's GIF");
  const clicks = await tab.evaluate("window.__clicks");
  check(clicks.length === 5 && clicks.some((c) => c.making), `the clicks while the GIF was made: ${JSON.stringify(clicks)}`);
  check(clicks.every((c) => c.late < 100), `a click waited for the page: ${JSON.stringify(clicks)}`);
  console.log(`the built-in show's GIF made in the page in ${took} ms of real time (${gif.bytes.length} bytes)`);

  const count = downloads.done.length;
  await press(tab, "gif");
  const again = Date.now();
  while (!(await tab.evaluate(making)) && Date.now() - again < 20000) await new Promise((ok) => setTimeout(ok, 5));
  await press(tab, "cancel");
  check(await tab.evaluate(`document.getElementById("progress").hidden && document.getElementById("cancel").hidden`),
    "the progress bar or \"Отмена\" stay after \"Отмена\"");
  check(await tab.evaluate(`document.getElementById("download-state").textContent`) === "Отменено", "the page does not say it cancelled");
  check(await tab.evaluate("document.activeElement.id") === "gif", "the focus did not go back to \"GIF\"");
  await new Promise((ok) => setTimeout(ok, Math.min(2 * took, 30000)));
  check(downloads.done.length === count, `a cancelled GIF arrived: ${downloads.done.slice(count).map((d) => d.name)}`);
  sameFile(await downloads.of(tab, () => press(tab, "board"), 60000, false), "runline_show.h",
    exported(null, ["--format", "packed"], "runline_show.h"), "the built-in show's header after a cancel");
  check(downloads.done.length === count + 1, "more than the header arrived after a cancel");
  check(tab.errors.length === 0, `the console reported\n  ${tab.errors.join("\n  ")}`);
  await tab.close();
}

const browser = await Chromium.launch();
try {
  const downloads = await Downloads.start(browser);
  const built = await buildsAShowByKeyboard(browser);
  await refusesAnItem(built);
  const url = await built.evaluate("location.href");
  check(built.errors.length === 0, `the console reported\n  ${built.errors.join("\n  ")}`);
  await built.close();
  const reloaded = await theAddressAndTheDownloads(browser, downloads, url);
  if (reloaded) {
    await opensAndDropsFiles(reloaded, downloads);
    await reloaded.close();
  }
  await mendsASharedShow(browser);
  await refusesAsTheExporter(browser);
  await aLongGif(browser, downloads);
} catch (e) {
  ++failures;
  console.error(`FAIL: ${e.stack || e}`);
} finally {
  await browser.close();
  rmSync(work, { recursive: true, force: true });
}
console.log(failures ? `${failures} failed` : "all passed");
process.exit(failures ? 1 : 0);
