// Puts the show's script and its WebAssembly into the page template and
// writes the page whole or not at all: the script where the template says
// /*runline.js*/, the WebAssembly gzipped and in base64 where it says
// /*runline.wasm*/ (the page inflates and compiles it as a stream).
//
//   node cmake/inline_page.mjs TEMPLATE SCRIPT WASM OUTPUT
import { readFileSync, renameSync, writeFileSync } from "node:fs";
import { gzipSync } from "node:zlib";

const [template, script, wasm, output] = process.argv.slice(2);
if (!output) {
  console.error("usage: inline_page.mjs TEMPLATE SCRIPT WASM OUTPUT");
  process.exit(2);
}
function fail(message) {
  console.error(`inline_page: ${message}`);
  process.exit(1);
}

let page = readFileSync(template, "utf8");
const code = readFileSync(script, "utf8");
// Either would change how the browser reads the rest of the script element.
const bad = code.match(/<\/script|<!--/i);
if (bad) fail(`${script} holds "${bad[0]}", which a page's script must not`);
const packed = gzipSync(readFileSync(wasm), { level: 9 }).toString("base64");
for (const [marker, text] of [["/*runline.js*/", code], ["/*runline.wasm*/", packed]]) {
  if (!page.includes(marker)) fail(`${template} has no ${marker}`);
  page = page.replace(marker, () => text);
}
writeFileSync(`${output}.tmp`, page);
renameSync(`${output}.tmp`, output);
