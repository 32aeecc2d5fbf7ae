// The web page's figures, in headless Chromium and real time:
//   - the size of runline.html, everything included;
//   - from navigation start to the first picture of the sign, the page's
//     mark where it paints the dark sign (median of 7 loads; goal: 100 ms
//     at most), with the browser's first contentful paint and the moment
//     the show is ready beside it;
//   - the pace of effects 1 to 3 played in real time: from the press to the
//     moment label 4 lights, against the same moment on the virtual clock;
//   - the downloads of the whole built-in show made in the page, each in a
//     new tab, so that the worker starts too: from the click to the file,
//     the GIF and the board's header (median of 3);
//   - Lighthouse with its default (mobile) settings, the page served from a
//     local server on 127.0.0.1: the four categories' scores and the total
//     blocking time (goals: 100 each, 50 ms at most), each run and the
//     medians. Lighthouse comes from bench/package-lock.json: when
//     bench/node_modules lacks that version, `npm ci` installs it first.
//
//   node bench/web_bench.mjs build-web/runline.html build-release/runline-export [--lighthouse-runs N]
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { gzipSync } from "node:zlib";
import { Chromium, chromiumFlags, chromiumPath, recordCurrent } from "../tests/web/chromium.mjs";

const args = process.argv.slice(2);
let lighthouseRuns = 3;
const runsAt = args.indexOf("--lighthouse-runs");
if (runsAt >= 0) lighthouseRuns = Number(args.splice(runsAt, 2)[1]);
const [pagePath, exporter] = args.map((p) => resolve(p));
if (!pagePath || !exporter || !Number.isInteger(lighthouseRuns) || lighthouseRuns < 0) {
  console.error("usage: web_bench.mjs PAGE.html RUNLINE-EXPORT [--lighthouse-runs N]");
  process.exit(2);
}
const url = pathToFileURL(pagePath).href;
const benchDir = dirname(fileURLToPath(import.meta.url));

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// When label 4 first lights in the show pressed at 0, on the virtual clock.
function nominalEffect4() {
  const work = mkdtempSync(join(tmpdir(), "runline-web-bench-"));
  try {
    execFileSync(exporter, ["--format", "trace", "-o", join(work, "show.trace")]);
    for (const line of readFileSync(join(work, "show.trace"), "utf8").split("\n")) {
      const [, t, , , labels] = line.split(" ");
      if (!line.startsWith("#") && labels && labels.split(",").includes("4")) return Number(t);
    }
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
  throw new Error("label 4 never lights in the exporter's trace");
}

async function poll(tab, expression, ms) {
  const until = Date.now() + ms;
  for (;;) {
    const value = await tab.evaluate(expression);
    if (value !== null && value !== undefined) return value;
    if (Date.now() > until) throw new Error(`${expression}: nothing within ${ms} ms`);
    await new Promise((ok) => setTimeout(ok, 20));
  }
}

// Lighthouse at the version of the lock file, installed by npm ci if need be.
async function loadLighthouse() {
  const lock = JSON.parse(readFileSync(join(benchDir, "package-lock.json"), "utf8"));
  const wanted = lock.packages["node_modules/lighthouse"].version;
  const installed = join(benchDir, "node_modules/lighthouse/package.json");
  if (!existsSync(installed) || JSON.parse(readFileSync(installed, "utf8")).version !== wanted) {
    console.error(`web_bench: installing lighthouse ${wanted} from bench/package-lock.json (npm ci)`);
    execFileSync("npm", ["ci", "--no-audit", "--no-fund"], { cwd: benchDir, stdio: ["ignore", "ignore", "inherit"] });
  }
  const module = (path) => import(pathToFileURL(join(benchDir, "node_modules", path)).href);
  return { version: wanted, lighthouse: (await module("lighthouse/core/index.js")).default,
    launcher: await module("chrome-launcher/dist/index.js") };
}

// The page from a server on the loopback interface, as a reader's browser
// would fetch it from any static host (nothing compressed).
async function serve(page) {
  const server = createServer((req, res) => {
    if (new URL(req.url, "http://x").pathname !== "/runline.html") {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end(page);
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  return server;
}

async function runLighthouse(runs) {
  const { version, lighthouse, launcher } = await loadLighthouse();
  const server = await serve(readFileSync(pagePath));
  const pageUrl = `http://127.0.0.1:${server.address().port}/runline.html`;
  const categories = ["performance", "accessibility", "best-practices", "seo"];
  const results = [];
  try {
    for (let i = 0; i < runs; ++i) {
      // A new browser for every run, as Lighthouse's own command line does.
      const chrome = await launcher.launch({ chromePath: chromiumPath, chromeFlags: chromiumFlags });
      try {
        const { lhr } = await lighthouse(pageUrl, { port: chrome.port, output: "json", logLevel: "error",
          onlyCategories: categories });
        if (lhr.runtimeError) throw new Error(`lighthouse: ${lhr.runtimeError.message}`);
        const scores = categories.map((c) => Math.round(lhr.categories[c].score * 100));
        const tbt = lhr.audits["total-blocking-time"].numericValue;
        const failing = Object.values(lhr.audits).filter((a) => a.score !== null && a.score < 0.9 &&
          ["binary", "numeric", "metricSavings"].includes(a.scoreDisplayMode)).map((a) => a.id);
        results.push({ scores, tbt });
        console.log(`  run ${i + 1}: ${scores.join(" / ")}, total blocking time ${Math.round(tbt)} ms` +
          (failing.length ? ` (below 0.9: ${failing.join(", ")})` : ""));
      } finally {
        await chrome.kill();
      }
    }
  } finally {
    server.close();
  }
  const scores = categories.map((_, c) => median(results.map((r) => r.scores[c])));
  console.log(`Lighthouse ${version}, mobile, ${pageUrl.replace(/:[0-9]+\//, ":PORT/")}: median of ${runs}: ` +
    `performance / accessibility / best practices / SEO ${scores.join(" / ")} (goal 100 each), ` +
    `total blocking time ${Math.round(median(results.map((r) => r.tbt)))} ms (goal <= 50 ms)`);
}

const size = statSync(pagePath).size;
console.log(`runline.html: ${size} bytes (${(size / 1024).toFixed(1)} KiB; gzip -9: ${gzipSync(readFileSync(pagePath), { level: 9 }).length} bytes)`);

const browser = await Chromium.launch();
try {
  // Each load in a new tab, so that Chromium starts a page from nothing; the
  // document's own milestones say where the time went.
  const loads = [];
  for (let i = 0; i < 7; ++i) {
    const tab = await browser.newPage();
    await tab.navigate(url);
    await poll(tab, `performance.getEntriesByName("runline-first-picture")[0] ? 1 : null`, 10000);
    await poll(tab, `performance.getEntriesByName("runline-ready")[0] ? 1 : null`, 10000);
    loads.push(await tab.evaluate(`(() => { const n = performance.getEntriesByType("navigation")[0];
      return { first: performance.getEntriesByName("runline-first-picture")[0].startTime,
               response: n.responseEnd, interactive: n.domInteractive,
               ready: performance.getEntriesByName("runline-ready")[0].startTime,
               paint: (performance.getEntriesByName("first-contentful-paint")[0] || { startTime: NaN }).startTime }; })()`));
    await tab.close();
  }
  const m = (key) => median(loads.map((l) => l[key])).toFixed(1);
  console.log(`navigation start to the first picture: median ${m("first")} ms (goal <= 100 ms) ` +
    `(7 loads: ${loads.map((l) => l.first.toFixed(1)).join(", ")}; ` +
    `medians: page read ${m("response")} ms, parsed ${m("interactive")} ms, the browser's first contentful ` +
    `paint ${m("paint")} ms, the show ready ${m("ready")} ms)`);

  const nominal = nominalEffect4();
  const paces = [];
  for (let i = 0; i < 3; ++i) {
    const tab = await browser.newPage();
    await tab.addInitScript(recordCurrent);
    await tab.navigate(`${url}?play`);
    const pressed = await poll(tab, `(window.__current.find((c) => c.label === 1) || {}).t ?? null`, 10000);
    const lit4 = await poll(tab, `(window.__current.find((c) => c.label === 4) || {}).t ?? null`, nominal + 10000);
    paces.push((lit4 - pressed) / nominal);
    await tab.close();
  }
  console.log(`pace of effects 1 to 3 in real time, actual / nominal (${nominal} ms): median ` +
    `${median(paces).toFixed(5)} (3 runs: ${paces.map((p) => p.toFixed(5)).join(", ")})`);

  const saved = mkdtempSync(join(tmpdir(), "runline-web-bench-"));
  try {
    await browser.send("Browser.setDownloadBehavior", { behavior: "allowAndName", downloadPath: saved, eventsEnabled: true });
    for (const [button, what] of [["gif", "the whole show's GIF"], ["board", "its packed header (runline_show.h)"]]) {
      const times = [];
      for (let i = 0; i < 3; ++i) {
        const tab = await browser.newPage();
        await tab.navigate(url);
        await poll(tab, `performance.getEntriesByName("runline-ready")[0] ? 1 : null`, 10000);
        const done = browser.waitFor("Browser.downloadProgress", undefined, 120000, (p) => p.state === "completed");
        const clicked = performance.now();
        await tab.evaluate(`document.getElementById("${button}").click()`);
        const { guid } = await done;
        times.push(performance.now() - clicked);
        await tab.close();
        if (i === 0) console.log(`  ${button}: ${statSync(join(saved, guid)).size} bytes`);
      }
      console.log(`${what}, made in the page: median ${median(times).toFixed(0)} ms from the click to the file ` +
        `(3 runs: ${times.map((t) => t.toFixed(0)).join(", ")})`);
    }
  } finally {
    rmSync(saved, { recursive: true, force: true });
  }
} finally {
  await browser.close();
}
if (lighthouseRuns > 0) await runLighthouse(lighthouseRuns);
