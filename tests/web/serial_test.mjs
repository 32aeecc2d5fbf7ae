// The board on Web Serial, in headless Chromium: a stand-in for
// navigator.serial records what the page writes, with the page's own clock;
// the tests' decoder, written from docs/serial-protocol.md, reads the
// exporter's pictures from it in order at their moments, the standing
// picture repeated as every live output repeats it. Without Web Serial the
// button is absent and a line says which browsers have it.
//
//   node tests/web/serial_test.mjs build-web/runline.html build/runline-export
import { execFileSync } from "node:child_process";
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { Chromium } from "./chromium.mjs";

const [pagePath, exporter] = process.argv.slice(2).map((p) => p && resolve(p));
if (!pagePath || !exporter) {
  console.error("usage: serial_test.mjs PAGE.html RUNLINE-EXPORT");
  process.exit(2);
}
const pageUrl = pathToFileURL(pagePath).href;

let failures = 0;
function check(ok, what) {
  if (!ok) {
    ++failures;
    console.error(`FAIL: ${what}`);
  }
  return ok;
}

// The pictures of the exporter's trace, each where it differs from the one
// before: [{ t, frame }] with the frame as 192 hex digits.
function traceChanges(args) {
  const lines = execFileSync(exporter, args, { encoding: "utf8", maxBuffer: 1 << 28 }).trim().split("\n");
  const changes = [{ t: 0, frame: "0".repeat(192) }];  // the press draws the dark sign
  for (const line of lines) {
    if (line.startsWith("#")) continue;
    const [, t, , , , frame] = line.split(" ");
    if (frame !== changes[changes.length - 1].frame) changes.push({ t: Number(t), frame });
  }
  return changes;
}

// CRC-16/MCRF4XX, as the protocol's document gives it.
function crc(bytes) {
  let c = 0xffff;
  for (const b of bytes) {
    c ^= b;
    for (let i = 0; i < 8; ++i) c = c & 1 ? (c >>> 1) ^ 0x8408 : c >>> 1;
  }
  return c;
}

// The frames in the writes, each timed by its write: [{ t, frame }], and
// the bytes that were no frame.
function decode(writes) {
  const frames = [];
  let pending = [], skipped = 0;
  for (const [t, bytes] of writes) {
    pending.push(...bytes);
    let at = 0;
    while (pending.length - at >= 3) {
      if (pending[at] !== 0xa5 || pending[at + 1] !== 0x5a || pending[at + 2] !== 96) {
        ++skipped, ++at;
        continue;
      }
      if (pending.length - at < 101) break;
      const body = pending.slice(at + 2, at + 99);
      if (crc(body) !== (pending[at + 99] | (pending[at + 100] << 8))) {
        ++skipped, ++at;
        continue;
      }
      frames.push({ t, frame: body.slice(1).map((b) => b.toString(16).padStart(2, "0")).join("") });
      at += 101;
    }
    pending = pending.slice(at);
  }
  return { frames, skipped: skipped + pending.length };
}

const standIn = `(() => {
  const writes = [];
  let options = null;
  const port = {
    open: async (o) => { options = o; },
    close: async () => {},
    writable: { getWriter: () => ({ write: async (bytes) => { writes.push([performance.now(), Array.from(bytes)]); }, releaseLock() {} }) },
  };
  Object.defineProperty(Navigator.prototype, "serial", { configurable: true, get: () => ({ requestPort: async () => port }) });
  window.runlineBoard = { writes, options: () => options };
})();`;

async function loadReady(tab, url) {
  await tab.navigateVirtual(url, 1);
  for (let waited = 0; !(await tab.evaluate("performance.getEntriesByName('runline-ready').length > 0")); waited += 5) {
    if (!check(waited < 5000, `the show not ready after ${waited} ms`)) return false;
    await tab.advance(5);
  }
  return true;
}

async function theBoardGetsTheShow(browser) {
  const tab = await browser.newPage({ width: 900, height: 700 });
  await tab.addInitScript(standIn);
  if (!(await loadReady(tab, pageUrl))) return;
  check(await tab.evaluate(`!document.getElementById("connect").hidden`), "no button for the board");
  check((await tab.evaluate(`document.getElementById("connect").textContent`)) === "Подключить плату",
    "the button's name");
  await tab.evaluate(`document.getElementById("connect").click()`);
  await tab.advance(1500);  // the dark sign, and its repeats
  check((await tab.evaluate("runlineBoard.options()"))?.baudRate === 115200, "the port not opened at 115 200 baud");
  check((await tab.evaluate(`document.getElementById("usb-state").textContent`)) === "Показ идёт на плату",
    "the state after connecting");
  const pressed = await tab.evaluate(`(() => { document.getElementById("start").click(); return performance.now(); })()`);
  const span = 6000;
  for (let t = 0; t < span + 200; t += 100) await tab.advance(100);
  const { frames, skipped } = decode(await tab.evaluate("runlineBoard.writes"));
  check(skipped === 0, `${skipped} bytes were no frame`);

  // Before the press: the dark sign when connected, again 100 and 200 ms
  // later, then every 800 ms.
  const before = frames.filter((f) => f.t < pressed);
  const gaps = before.slice(1).map((f, i) => Math.round(f.t - before[i].t));
  // (A timer wakes on a whole millisecond, so a repeat may come one late.)
  const near = (gap, ms) => gap >= ms && gap <= ms + 2;
  check(gaps.length >= 3 && near(gaps[0], 100) && near(gaps[1], 100) && near(gaps[2], 800),
    `the standing picture went again after ${gaps} ms`);

  // After it: the exporter's pictures in order, each at its moment. The
  // show's first seconds have no picture closer than a frame's time, so
  // every one of them comes.
  const expected = traceChanges(["--format", "trace"]).filter((c) => c.t < span);
  // The browser coarsens performance.now() with a jitter of up to 0.1 ms, so
  // the picture due at the span's very end may seem a hair early: the cut
  // lies half a millisecond before it.
  const cut = span - 0.5;
  const got = [];
  for (const f of frames.filter((f) => f.t >= pressed)) {
    const t = f.t - pressed;
    if (t < cut && (got.length === 0 || got[got.length - 1].frame !== f.frame)) got.push({ t, frame: f.frame });
  }
  check(got.length === expected.length, `${got.length} pictures received, ${expected.length} expected`);
  for (let i = 0; i < Math.min(got.length, expected.length); ++i) {
    if (!check(got[i].frame === expected[i].frame, `picture ${i} differs from the exporter's at ${expected[i].t} ms`)) break;
    if (!check(Math.abs(got[i].t - expected[i].t) <= 30, `picture ${i} came at ${got[i].t} ms, not ${expected[i].t}`)) break;
  }

  await tab.evaluate(`document.getElementById("connect").click()`);
  check((await tab.evaluate(`document.getElementById("connect").textContent`)) === "Подключить плату",
    "the button after disconnecting");
  const count = (await tab.evaluate("runlineBoard.writes.length"));
  await tab.advance(1000);
  check((await tab.evaluate("runlineBoard.writes.length")) === count, "frames written after disconnecting");
  check(tab.errors.length === 0, `the console reported\n  ${tab.errors.join("\n  ")}`);
  await tab.close();
}

async function noWebSerial(browser) {
  const tab = await browser.newPage({ width: 900, height: 700 });
  await tab.addInitScript(`Object.defineProperty(Navigator.prototype, "serial", { configurable: true, get: () => undefined });`);
  if (!(await loadReady(tab, pageUrl))) return;
  check(await tab.evaluate(`document.getElementById("connect").hidden`), "a board button without Web Serial");
  const note = await tab.evaluate(`document.getElementById("usb-note").textContent`);
  check(note.includes("Chrome, Edge или Opera"), `the line without Web Serial: ${note}`);
  await tab.close();
}

const browser = await Chromium.launch();
try {
  await theBoardGetsTheShow(browser);
  await noWebSerial(browser);
} catch (e) {
  ++failures;
  console.error(`FAIL: ${e.stack || e}`);
} finally {
  await browser.close();
}
console.log(failures ? `${failures} failed` : "all passed");
process.exit(failures ? 1 : 0);
