// The web page's figures, in headless Chromium and real time:
//   - the size of runline.html, everything included;
//   - from navigation start to the first picture of the sign (median of 7 loads);
//   - the pace of effects 1 to 3 played in real time: from the press to the
//     moment label 4 lights, against the same moment on the virtual clock.
//
//   node bench/web_bench.mjs build-web/runline.html build-release/runline-export
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { gzipSync } from "node:zlib";
import { Chromium, recordCurrent } from "../tests/web/chromium.mjs";

const [pagePath, exporter] = process.argv.slice(2).map((p) => p && resolve(p));
if (!pagePath || !exporter) {
  console.error("usage: web_bench.mjs PAGE.html RUNLINE-EXPORT");
  process.exit(2);
}
const url = pathToFileURL(pagePath).href;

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
    loads.push(await tab.evaluate(`(() => { const n = performance.getEntriesByType("navigation")[0];
      return { first: performance.getEntriesByName("runline-first-picture")[0].startTime,
               response: n.responseEnd, interactive: n.domInteractive }; })()`));
    await tab.close();
  }
  const m = (key) => median(loads.map((l) => l[key])).toFixed(1);
  console.log(`navigation start to the first picture: median ${m("first")} ms ` +
    `(7 loads: ${loads.map((l) => l.first.toFixed(1)).join(", ")}; ` +
    `medians: page read ${m("response")} ms, parsed ${m("interactive")} ms)`);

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
} finally {
  await browser.close();
}
