// cmake/join_page.mjs: modules joined into the page's one script run as
// modules do (each after what it imports, each in a scope of its own, names
// renamed as imported), and what the join cannot keep is refused.
//   node join_page_test.mjs cmake/join_page.mjs   (acorn on NODE_PATH, as the build has it)
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { runInNewContext } from "node:vm";

const joiner = process.argv[2];
try {
  createRequire(import.meta.url)("acorn");
} catch (e) {
  console.error("skipped: acorn is not on NODE_PATH (it comes with emscripten)");
  process.exit(77);
}

let failures = 0;
function check(ok, what) {
  if (!ok) {
    console.error(`FAIL: ${what}`);
    ++failures;
  }
}

const template = '<p>{{caption}}</p>\n<script src="page/start.js"></script>\n';
// Joins `modules` (file name: code) under a template; { status, stderr, page }.
function join_(modules, page = template) {
  const dir = mkdtempSync(join(tmpdir(), "runline-join-"));
  try {
    mkdirSync(join(dir, "page"));
    for (const [name, code] of Object.entries(modules)) writeFileSync(join(dir, "page", name), code);
    writeFileSync(join(dir, "page.html"), page);
    const run = spawnSync(process.execPath, [joiner, join(dir, "page.html"), join(dir, "out.html")], { encoding: "utf8" });
    let out = null;
    try {
      out = readFileSync(join(dir, "out.html"), "utf8");
    } catch (e) {
      // Refused: no page is written.
    }
    return { status: run.status, stderr: run.stderr, page: out };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Joined and run: the order the modules ran in and what the entry saw.
{
  const joined = join_({
    "start.js": 'import { twice as double } from "./maths.js";\nimport { name, shout } from "./name.js";\n' +
      "log.push(\"start\");\nconst hidden = 3;\nresult = { twice: double(name.length), shout: shout(), seen: typeof seen, hidden };\n",
    "maths.js": 'log.push("maths");\nconst hidden = 1;\n// A name not exported stays in its module.\nconst seen = 1;\nexport function twice(n) { return 2 * n + hidden - 1; }\n',
    "name.js": 'import { twice } from "./maths.js";\nlog.push("name");\nconst hidden = 2;\nexport const name = "runline";\n' +
      "export function shout() { return `${name}!${twice(hidden)}`; }\n",
  });
  check(joined.status === 0, `a joinable page was refused: ${joined.stderr}`);
  const script = joined.page?.match(/<script>([\s\S]*?)<\/script>/)?.[1] ?? "";
  check(joined.page?.startsWith("<p>{{caption}}</p>\n<script>"), "the template around the script changed");
  check(!/<script src=/.test(joined.page ?? ""), "the module's script element is still in the page");
  const context = { log: [], result: null };
  try {
    runInNewContext(script, context);
  } catch (e) {
    check(false, `the joined script does not run: ${e.message}`);
  }
  check(JSON.stringify(context.log) === '["maths","name","start"]', `modules ran in the order ${context.log}`);
  check(JSON.stringify(context.result) === '{"twice":14,"shout":"runline!4","seen":"undefined","hidden":3}',
    `the entry saw ${JSON.stringify(context.result)}`);
  check(/^"use strict";/.test(script.trim()), "the joined script is not strict, as modules are");
}

// Refused, saying why, and no page written.
const ok = { "start.js": 'import { a } from "./a.js";\na();\n', "a.js": "export function a() {}\n" };
const refusals = [
  ["a default export", { ...ok, "a.js": "export default function a() {}\nexport function b() {}\n" }, "only \"export function\""],
  ["a re-export", { ...ok, "a.js": 'export { b } from "./b.js";\nexport function a() {}\n', "b.js": "export function b() {}\n" }, "only \"export function\""],
  ["an exported let", { ...ok, "a.js": "export let b = 1;\nexport function a() {}\n" }, "only \"export function\""],
  ["a namespace import", { ...ok, "start.js": 'import * as a from "./a.js";\na.a();\n' }, "only named imports"],
  ["a module outside the folder", { ...ok, "start.js": 'import { a } from "../a.js";\na();\n' }, "is not a module of the page's folder"],
  ["a name no module exports", { ...ok, "start.js": 'import { b } from "./a.js";\nb();\n' }, "a.js exports no b"],
  ["a missing module", { "start.js": 'import { a } from "./a.js";\na();\n' }, "cannot read"],
  ["an import cycle", { ...ok, "a.js": 'import { s } from "./start.js";\nexport function a() {}\n', "start.js": 'import { a } from "./a.js";\nexport function s() {}\n' }, "an import cycle: start.js -> a.js -> start.js"],
  ["a module nothing imports", { ...ok, "b.js": "export function b() {}\n" }, "b.js is imported by no module"],
  ["a script's end in a module", { ...ok, "a.js": 'export function a() { return "</script>"; }\n' }, 'holds "</script"'],
  ["a syntax error", { ...ok, "a.js": "export function a( {}\n" }, "a.js: Unexpected token"],
];
for (const [what, modules, says] of refusals) {
  const joined = join_(modules);
  check(joined.status === 1 && joined.stderr.includes(says) && joined.page === null,
    `${what}: status ${joined.status}, "${joined.stderr.trim()}" (wanted "${says}")`);
}
for (const [what, page] of [["no entry", "<p></p>\n"], ["two entries", template + template]]) {
  const joined = join_(ok, page);
  check(joined.status === 1 && /where one is needed/.test(joined.stderr), `${what}: status ${joined.status}, "${joined.stderr.trim()}"`);
}

if (failures) {
  console.error(`join_page_test: ${failures} failed`);
  process.exit(1);
}
console.log("all passed");
