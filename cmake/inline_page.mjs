// Puts the show's script and its WebAssembly into the page template and
// writes the page whole or not at all: the script where the template says
// /*runline.js*/, the WebAssembly gzipped and in base64 where it says
// /*runline.wasm*/ (the page inflates and compiles it as a stream). The
// page's scripts and styles lose their comments and indentation on the way:
// they are read by people in the template, by browsers in the page.
//
//   node cmake/inline_page.mjs TEMPLATE SCRIPT WASM OUTPUT
import { readFileSync, renameSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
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

// Acorn comes with emscripten (Debian's node-acorn, on NODE_PATH).
const acorn = createRequire(import.meta.url)("acorn");

// A script without its comments, indentation and empty lines. Acorn finds
// the comments, so that nothing inside a string, a template or a regular
// expression is touched; line ends stay where they were, so that no
// statement runs into the next.
function compactScript(code, where) {
  const cuts = [];
  try {
    acorn.parse(code, {
      ecmaVersion: "latest",
      // A comment across lines ends a line, as far as the end of a statement goes.
      onComment: (block, text, start, end) => cuts.push({ start, end, with: !block ? "" : text.includes("\n") ? "\n" : " " }),
      onToken: (token) => {
        if (token.type === acorn.tokTypes.template && /[\r\n]/.test(code.slice(token.start, token.end))) {
          fail(`${where}: a template literal spans lines at ${token.start}, which the page's compaction would change`);
        }
      },
    });
  } catch (e) {
    fail(`${where}: ${e.message}`);
  }
  let out = "";
  let at = 0;
  for (const cut of cuts) {
    out += code.slice(at, cut.start) + cut.with;
    at = cut.end;
  }
  out += code.slice(at);
  return out.split("\n").map((line) => line.trim()).filter((line) => line).join("\n");
}

function compactStyle(css) {
  return css.replace(/\/\*[\s\S]*?\*\//g, "").split("\n").map((line) => line.trim()).filter((line) => line).join("\n");
}

let page = readFileSync(template, "utf8");
const code = readFileSync(script, "utf8");
// Either would change how the browser reads the rest of the script element.
const bad = code.match(/<\/script|<!--/i);
if (bad) fail(`${script} holds "${bad[0]}", which a page's script must not`);
page = page.replace(/(<script[^>]*>)([\s\S]*?)(<\/script>)/g, (all, open, body, close) =>
  body === "/*runline.js*/" ? all : open + compactScript(body, template) + close);
page = page.replace(/(<style>)([\s\S]*?)(<\/style>)/g, (all, open, body, close) => open + compactStyle(body) + close);
const packed = gzipSync(readFileSync(wasm), { level: 9 }).toString("base64");
for (const [marker, text] of [["/*runline.js*/", compactScript(code, script)], ["/*runline.wasm*/", packed]]) {
  if (!page.includes(marker)) fail(`${template} has no ${marker}`);
  page = page.replace(marker, () => text);
}
writeFileSync(`${output}.tmp`, page);
renameSync(`${output}.tmp`, output);
