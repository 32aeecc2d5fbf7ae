// Joins the page's script, kept as modules (src/web/page/*.js), into the
// page template: the template's <script src="page/NAME.js"></script>
// becomes one inline script holding that module and every module it
// imports, each in a scope of its own, a module after those it imports.
// The page stays one file that loads nothing; the modules stay files that
// say what they take from each other.
//
// The modules use a small part of the modules' syntax, enough to say that:
//   import { name, other as alias } from "./file.js";
//   export function name(...) { ... }      export const name = ...;
// Anything else of it (default exports, namespaces, re-exports, a module
// outside the folder), an import cycle, a name no module exports and a
// module that nothing imports are refused.
//
//   node cmake/join_page.mjs TEMPLATE OUTPUT
import { readdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { basename, dirname, join } from "node:path";

const [template, output] = process.argv.slice(2);
if (!output) {
  console.error("usage: join_page.mjs TEMPLATE OUTPUT");
  process.exit(2);
}
function fail(message) {
  console.error(`join_page: ${message}`);
  process.exit(1);
}

// Acorn comes with emscripten (Debian's node-acorn, on NODE_PATH).
const acorn = createRequire(import.meta.url)("acorn");

// A module's file read and cut into its imports, its exports and the rest.
function readModule(path) {
  let code;
  try {
    code = readFileSync(path, "utf8");
  } catch (e) {
    fail(`cannot read ${path}: ${e.message}`);
  }
  // Either would change how the browser reads the rest of the page's script element.
  const bad = code.match(/<\/script|<!--/i);
  if (bad) fail(`${path} holds "${bad[0]}", which a page's script must not`);
  let tree;
  try {
    tree = acorn.parse(code, { ecmaVersion: "latest", sourceType: "module" });
  } catch (e) {
    fail(`${path}: ${e.message}`);
  }
  const module = { path, imports: [], exports: [], cuts: [], code };
  const where = (node) => `${path}:${acorn.getLineInfo(code, node.start).line}`;
  for (const node of tree.body) {
    if (node.type === "ImportDeclaration") {
      const from = node.source.value;
      if (!/^\.\/[a-z_]+\.js$/.test(from)) fail(`${where(node)}: "${from}" is not a module of the page's folder`);
      const names = node.specifiers.map((s) => {
        if (s.type !== "ImportSpecifier") fail(`${where(node)}: only named imports join the page`);
        return { name: s.imported.name, as: s.local.name };
      });
      module.imports.push({ file: join(dirname(path), from), names, where: where(node) });
      module.cuts.push({ start: node.start, end: node.end, with: "" });
    } else if (node.type === "ExportNamedDeclaration") {
      const declaration = node.declaration;
      if (!declaration || node.source) fail(`${where(node)}: only "export function" and "export const" join the page`);
      if (declaration.type === "FunctionDeclaration") module.exports.push(declaration.id.name);
      else if (declaration.type === "VariableDeclaration" && declaration.kind === "const") {
        for (const d of declaration.declarations) {
          if (d.id.type !== "Identifier") fail(`${where(node)}: an exported const names one value`);
          module.exports.push(d.id.name);
        }
      } else fail(`${where(node)}: only "export function" and "export const" join the page`);
      module.cuts.push({ start: node.start, end: declaration.start, with: "" });
    } else if (/^Export/.test(node.type)) {
      fail(`${where(node)}: only "export function" and "export const" join the page`);
    }
  }
  return module;
}

// A module's scope: its imports from the modules before it, its code, and
// what it exports.
const scopeName = (path) => `$${basename(path, ".js")}`;
function scope(module) {
  let body = "";
  let at = 0;
  for (const cut of module.cuts) {
    body += module.code.slice(at, cut.start) + cut.with;
    at = cut.end;
  }
  body += module.code.slice(at);
  const imports = module.imports.map(({ file, names }) =>
    `const { ${names.map(({ name, as }) => (name === as ? name : `${name}: ${as}`)).join(", ")} } = ${scopeName(file)};\n`);
  return `const ${scopeName(module.path)} = (() => {\n${imports.join("")}${body}\nreturn {${module.exports.map((name) => ` ${name}`).join(",")} };\n})();\n`;
}

// The entry module and all it imports, each before the modules that import it.
function link(entry) {
  const modules = new Map();  // path: its module, once read
  const order = [];
  const visiting = [];
  function visit(path, by) {
    if (visiting.includes(path)) fail(`${by}: an import cycle: ${[...visiting, path].map((p) => basename(p)).join(" -> ")}`);
    if (modules.has(path)) return modules.get(path);
    visiting.push(path);
    const module = readModule(path);
    for (const { file, names, where } of module.imports) {
      const imported = visit(file, where);
      for (const { name } of names) {
        if (!imported.exports.includes(name)) fail(`${where}: ${basename(file)} exports no ${name}`);
      }
    }
    visiting.pop();
    modules.set(path, module);
    order.push(module);
    return module;
  }
  visit(entry, template);
  const folder = dirname(entry);
  for (const file of readdirSync(folder).filter((f) => f.endsWith(".js")).sort()) {
    if (!modules.has(join(folder, file))) fail(`${join(folder, file)} is imported by no module of the page`);
  }
  return `"use strict";\n(() => {\n${order.map(scope).join("")}})();\n`;
}

let page = readFileSync(template, "utf8");
let entries = 0;
page = page.replace(/<script src="(page\/[a-z_]+\.js)"><\/script>/g, (all, src) => {
  ++entries;
  return `<script>\n${link(join(dirname(template), src))}</script>`;
});
if (entries !== 1) fail(`${template} has ${entries} <script src="page/NAME.js"> where one is needed`);
writeFileSync(`${output}.tmp`, page);
renameSync(`${output}.tmp`, output);
