// Debian's headless Chromium driven through its DevTools protocol over a pipe
// (no download, no npm package), and a PNG reader for its screenshots.
import { spawn } from "node:child_process";
import { appendFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { inflateSync } from "node:zlib";

export const chromiumPath = process.env.CHROMIUM || "/usr/bin/chromium";

// Without the networking switches Chromium keeps calling home, which a closed
// network answers with a flood of refused connections.
export const chromiumFlags = [
  "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
  "--disable-extensions", "--disable-default-apps", "--mute-audio", "--hide-scrollbars",
  // A Russian reader's browser, as the page's texts expect; a test of
  // another language launches with its own.
  "--lang=ru", "--accept-lang=ru",
];

// RUNLINE_CDP_LOG=FILE: every message to and from the browser and whatever
// Chromium prints, one a line, with the milliseconds since the start; long
// strings (screenshots) cut. What a stuck run waits for is its last line.
const cdpLog = process.env.RUNLINE_CDP_LOG;
const started = performance.now();
function logCdp(direction, text) {
  if (!cdpLog) return;
  const line = text.replace(/"([^"\\]|\\.){200,}"/g, (s) => `${s.slice(0, 60)}…"`);
  appendFileSync(cdpLog, `${(performance.now() - started).toFixed(1)} ${direction} ${line}\n`);
}

export class Chromium {
  static async launch(extraFlags = []) {
    const profile = mkdtempSync(join(tmpdir(), "runline-chromium-"));
    const args = [...chromiumFlags, "--remote-debugging-pipe", ...extraFlags, `--user-data-dir=${profile}`, "about:blank"];
    const child = spawn(chromiumPath, args, {
      stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"],
    });
    const browser = new Chromium(child, profile);
    // A test stopped from outside (a timeout, ^C) takes its browser with it.
    for (const signal of ["SIGINT", "SIGTERM"]) {
      process.once(signal, () => {
        child.kill("SIGKILL");
        rmSync(profile, { recursive: true, force: true });
        process.exit(1);
      });
    }
    await browser.send("Target.setDiscoverTargets", { discover: true });
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.stderr = "";
    this.exited = false;
    child.stderr.on("data", (d) => {
      logCdp("!", String(d).trimEnd());
      this.stderr = (this.stderr + d).slice(-4000);
    });
    child.on("exit", () => {
      this.exited = true;
      for (const { reject } of this.pending.values()) reject(new Error(`chromium exited:\n${this.stderr}`));
      this.pending.clear();
    });
    let buffered = "";
    child.stdio[4].on("data", (chunk) => {
      buffered += chunk.toString("utf8");
      let end;
      while ((end = buffered.indexOf("\0")) >= 0) {
        logCdp("<", buffered.slice(0, end));
        const message = JSON.parse(buffered.slice(0, end));
        buffered = buffered.slice(end + 1);
        this.dispatch(message);
      }
    });
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const waiter = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (!waiter) return;
      if (message.error) waiter.reject(new Error(`${waiter.method}: ${message.error.message}`));
      else waiter.resolve(message.result);
      return;
    }
    for (const listener of [...this.listeners]) listener(message);
  }

  // A command's result. An answer that never comes fails the command after
  // `ms`, naming it, instead of leaving the test waiting for ever.
  send(method, params = {}, sessionId = undefined, ms = 120000) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      if (this.exited) return reject(new Error(`chromium exited:\n${this.stderr}`));
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`no answer to ${method} within ${ms} ms`));
      }, ms);
      const settle = (f) => (v) => {
        clearTimeout(timer);
        f(v);
      };
      this.pending.set(id, { resolve: settle(resolve), reject: settle(reject), method });
      const text = JSON.stringify(message);
      logCdp(">", text);
      this.child.stdio[3].write(text + "\0");
    });
  }

  // The next event `method` of the session that `accept` takes, within `ms`.
  waitFor(method, sessionId, ms = 30000, accept = () => true) {
    return new Promise((resolve, reject) => {
      const timeout = setTimeout(() => {
        this.listeners = this.listeners.filter((l) => l !== listener);
        reject(new Error(`no ${method} within ${ms} ms`));
      }, ms);
      const listener = (message) => {
        if (message.method !== method || message.sessionId !== sessionId || !accept(message.params)) return;
        clearTimeout(timeout);
        this.listeners = this.listeners.filter((l) => l !== listener);
        resolve(message.params);
      };
      this.listeners.push(listener);
    });
  }

  // A tab of width x height CSS pixels; its devicePixelRatio is the browser's
  // (launch with --force-device-scale-factor: an emulated one leaves the
  // canvas's device-pixel box in CSS pixels).
  async newPage({ width = 700, height = 320 } = {}) {
    const { targetId } = await this.send("Target.createTarget", { url: "about:blank" });
    const { sessionId } = await this.send("Target.attachToTarget", { targetId, flatten: true });
    const page = new Page(this, sessionId, targetId);
    await page.open({ width, height });
    return page;
  }

  async close() {
    if (!this.exited) {
      const exited = new Promise((resolve) => this.child.once("exit", resolve));
      this.send("Browser.close").catch(() => {});
      const timer = setTimeout(() => this.child.kill("SIGKILL"), 5000);
      await exited;
      clearTimeout(timer);
    }
    rmSync(this.profile, { recursive: true, force: true });
  }
}

// Longer than any test keeps a tab, in real time.
const virtualLeadMs = 60 * 60 * 1000;

// One tab, with every console error and uncaught exception it reports.
export class Page {
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
    this.errors = [];
    browser.listeners.push((m) => {
      if (m.sessionId !== sessionId) return;
      if (m.method === "Runtime.exceptionThrown") {
        this.errors.push(`exception: ${m.params.exceptionDetails.exception?.description || m.params.exceptionDetails.text}`);
      } else if (m.method === "Runtime.consoleAPICalled" && (m.params.type === "error" || m.params.type === "assert")) {
        this.errors.push(`console.${m.params.type}: ${m.params.args.map((a) => a.value ?? a.description).join(" ")}`);
      } else if (m.method === "Log.entryAdded" && m.params.entry.level === "error") {
        this.errors.push(`log: ${m.params.entry.text} ${m.params.entry.url || ""}`);
      }
    });
  }

  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }

  async open({ width, height }) {
    await this.send("Page.enable");
    await this.send("Runtime.enable");
    await this.send("Log.enable");
    await this.send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 0, mobile: false });
  }

  // Runs `expression` before any script of every document the tab loads.
  addInitScript(expression) {
    return this.send("Page.addScriptToEvaluateOnNewDocument", { source: expression });
  }

  async evaluate(expression) {
    const r = await this.send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
    return r.result.value;
  }

  // Loads `url` with the page's time frozen, then lets `budgetMs` of virtual
  // time pass (timers fire at their exact times, no waiting in real time).
  //
  // The tab's virtual clock is set an hour ahead of the real one first.
  // Chromium's compositor gets its frame times from the real clock but waits
  // for a frame's deadline on the page's virtual clock; behind the real clock,
  // as it falls whenever the test takes real time with the page's time paused,
  // a frame can wait for a deadline that paused time never reaches, and a
  // screenshot waiting for that frame never answers. Ahead, every deadline has
  // already passed. The page and the test only compare its times with each
  // other, never with the real clock.
  async navigateVirtual(url, budgetMs) {
    await this.send("Emulation.setVirtualTimePolicy", { policy: "pause" });
    await this.advance(virtualLeadMs);
    const loaded = this.browser.waitFor("Page.loadEventFired", this.sessionId);
    await this.send("Page.navigate", { url });
    await this.advance(budgetMs, "pauseIfNetworkFetchesPending");
    await loaded;
  }

  async advance(budgetMs, policy = "advance") {
    const expired = this.browser.waitFor("Emulation.virtualTimeBudgetExpired", this.sessionId, 120000);
    await this.send("Emulation.setVirtualTimePolicy", { policy, budget: budgetMs });
    await expired;
  }

  async navigate(url) {
    const loaded = this.browser.waitFor("Page.loadEventFired", this.sessionId);
    await this.send("Page.navigate", { url });
    await loaded;
  }

  // The pixels of a rectangle of CSS pixels, at the device's resolution.
  async screenshot(x, y, width, height) {
    const { data } = await this.send("Page.captureScreenshot", {
      format: "png", clip: { x, y, width, height, scale: 1 }, captureBeyondViewport: false,
    });
    return decodePng(Buffer.from(data, "base64"));
  }

  close() {
    return this.browser.send("Target.closeTarget", { targetId: this.targetId });
  }
}

// A PNG of 8-bit RGB, RGBA, grey or palette pixels, not interlaced, as
// { width, height, rgb } with three bytes per pixel.
export function decodePng(png) {
  let width = 0, height = 0, depth = 0, type = 0, palette = null;
  const idat = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    const kind = png.toString("latin1", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (kind === "IHDR") {
      width = body.readUInt32BE(0); height = body.readUInt32BE(4); depth = body[8]; type = body[9];
      if (body[12] !== 0) throw new Error("interlaced PNG");
    } else if (kind === "PLTE") {
      palette = body;
    } else if (kind === "IDAT") {
      idat.push(body);
    }
    at += 12 + length;
  }
  if (depth !== 8) throw new Error(`PNG depth ${depth}`);
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[type];
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? rows[y * stride + i - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const c = y > 0 && i >= channels ? rows[(y - 1) * stride + i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + i] = v & 255;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let p = 0; p < width * height; ++p) {
    const s = rows.subarray(p * channels, (p + 1) * channels);
    if (type === 3) palette.copy(rgb, p * 3, s[0] * 3, s[0] * 3 + 3);
    else if (type === 0 || type === 4) rgb.fill(s[0], p * 3, p * 3 + 3);
    else s.copy(rgb, p * 3, 0, 3);
  }
  return { width, height, rgb };
}

// Notes, inside the page, when each label became the current one; the first
// note of label 1 is the press of "Пуск".
export const recordCurrent = `
  window.__current = [];
  new MutationObserver((records) => {
    for (const r of records) {
      if (r.target.getAttribute("aria-current") === "true") {
        const label = Array.from(document.querySelectorAll("#labels button")).indexOf(r.target) + 1;
        window.__current.push({ label, t: performance.now() });
      }
    }
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ["aria-current"] });`;
