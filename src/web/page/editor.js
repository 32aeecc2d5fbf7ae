// The show editor: one item a row, its fields as a show file's item. The
// core writes, reads and checks the show file; the editor lists its items
// and says why the core refused one beside it.
import { saveAs } from "./downloads.js";
import { cString, toShowBuffer, toTextBuffer } from "./heap.js";
import { say } from "./language.js";

const itemList = document.getElementById("items");
const itemTemplate = document.getElementById("item");
const showReason = document.getElementById("show-reason");
const fileField = document.getElementById("file");
const addButton = document.getElementById("add");
let M = null;  // the show, once ready
// As showEditor() is given them.
let act = null;
let player = null;
let took = null;
// The editor's show as last taken (null: the show it lists, untouched),
// and the name "Сохранить показ" gives it.
let savedText = null;
let savedName = "{{editor_save_name}}";
// The comment and empty lines after the last item of the show it lists.
let tail = "";

const field = (row, name) => row.querySelector(`.${name}`);

// The word fields the row's effect takes: none, one, or two for effect 16;
// and, with `kept`, those that hold words (of a show the core refused, to
// mend).
function fitWords(row, kept) {
  const takes = Number(field(row, "effect").selectedOptions[0].dataset.words);
  row.querySelectorAll(".words").forEach((words, k) => {
    words.hidden = k >= takes && !(kept && words.querySelector("input").value);
  });
}

// A row of an item: its effect, its count (as written), its words and the
// comment lines above it, which go where it goes.
function newRow(effect, count, words, notes = "") {
  const row = itemTemplate.content.firstElementChild.cloneNode(true);
  // As the option's attribute: choosing it through the list's value costs
  // a style and layout pass for every row.
  field(row, "effect").options[effect - 1].defaultSelected = true;
  field(row, "count").value = String(count);
  row.querySelectorAll(".words input").forEach((input, k) => { input.value = words[k] ?? ""; });
  if (notes) row.dataset.notes = notes;
  fitWords(row, true);
  return row;
}

// Each row is a group a screen reader names by its place: "Пункт 3".
function numberRows() {
  rows().forEach((row, i) => {
    field(row, "item").setAttribute("aria-label", `${say("{{editor_item}}")}${i + 1}`);
    field(row, "n").textContent = `${i + 1}.`;
  });
}

// The rows are made when the editor is open: closed, it costs the page
// nothing (a row of form fields costs more to style and lay out than the
// whole sign, and the built-in show has 19).
const workshop = document.getElementById("workshop");
let listed = null;  // what the editor lists once it is opened
let marked = null;  // and the item the core refused in it, with why
const rows = () => Array.from(itemList.children);
// The editor lists a show anew: what "Сохранить показ" saves is then its rows.
function listItems(items, refused = null, lines = "") {
  listed = items;
  marked = refused;
  tail = lines;
  savedText = null;
  showReason.textContent = "";
  if (workshop.open) makeRows();
}
function makeRows() {
  if (!listed) return;
  itemList.replaceChildren(...listed.map((item) => newRow(...item)));
  listed = null;
  numberRows();
  const row = marked && rows()[marked.item];
  if (row) field(row, "why").textContent = marked.why;
  else if (marked) showReason.textContent = marked.why;
  marked = null;
}

// The editor lists the show file the core read last, and the item it
// refused, if any, with why.
function fillEditor(why) {
  const items = [];
  for (let i = 0; i < M._rl_edit_count(); ++i) {
    const words = [];  // each read before the next: they come through one buffer
    for (let k = 0, at; (at = M._rl_edit_words(i, k)); ++k) words.push(cString(M, at));
    items.push([M._rl_edit_effect(i), cString(M, M._rl_edit_times(i)), words, cString(M, M._rl_edit_notes(i))]);
  }
  listItems(items, why ? { item: M._rl_edit_refused_item(), why } : null, cString(M, M._rl_edit_tail()));
}

// A show file's text (bytes) named `name` read into the editor, refused or
// not: "" when the core takes it, else why not.
function readShow(bytes, name) {
  toShowBuffer(M, bytes);
  toTextBuffer(M, name);
  const why = cString(M, M._rl_edit_read());
  fillEditor(why);
  return why;
}

// The words in the field play in the built-in show: the editor says so and
// lists its effects, each that shows words with those, for an edit to make
// a show of the reader's own.
function listWords(text) {
  const options = Array.from(itemTemplate.content.querySelector(".effect").options);
  listItems(options.map((option) => [Number(option.value), 1, option.dataset.words > 0 ? [text] : []]));
  showReason.textContent = "{{editor_words_note}}";
  savedName = "{{editor_save_name}}";
}

// A row as the core takes an item: its effect, its count as written (the
// core reads it and names what is wrong with it), the words of the fields
// it shows, and the comment lines above it.
function rowItem(row) {
  const words = Array.from(row.querySelectorAll(".words:not([hidden]) input"), (input) => input.value);
  while (words.length && !words[words.length - 1]) words.pop();  // an empty field is no words
  return { effect: Number(field(row, "effect").value), count: field(row, "count").value, words, notes: row.dataset.notes ?? "" };
}

// The rows to the core, as the items of a show file.
function giveRows() {
  const encoder = new TextEncoder();
  makeRows();
  const lines = encoder.encode(tail);
  toShowBuffer(M, lines);
  M._rl_edit_clear(lines.length);
  for (const item of rows().map(rowItem)) {
    const [count, notes, ...words] = [item.count, item.notes, ...item.words].map((w) => encoder.encode(w));
    const parts = [count, ...words, notes];
    const bytes = new Uint8Array(parts.reduce((n, w) => n + w.length, 0));
    parts.reduce((at, w) => (bytes.set(w, at), at + w.length), 0);
    toShowBuffer(M, bytes);
    M._rl_edit_add(item.effect, count.length, words.length > 0 ? words[0].length : -1,
      words.length > 1 ? words[1].length : -1, notes.length);
  }
}

// The editor's show plays from item `from`, or the core says why not
// beside the item at fault, and the show plays on as it was. Taken, it is
// in the address, and it is what "Сохранить показ" saves.
function takeEdit(from) {
  giveRows();
  const why = cString(M, M._rl_edit_use(from, performance.now()));
  itemList.querySelectorAll(".why").forEach((out) => { out.textContent = ""; });
  const refused = rows()[M._rl_edit_refused_item()];
  showReason.textContent = why && !refused ? why : "";
  if (why) {
    if (refused) field(refused, "why").textContent = why;
    return;
  }
  savedText = cString(M, M._rl_edit_text());
  took(savedText);
  player.showTips();
  player.afterHandler();
}

// An effect, words or a count changed: taken at once (the words when the
// field is left or Enter is pressed, as the browser says a field changed).
function changeItem(event) {
  const row = event.target.closest("li");
  if (event.target.matches(".effect")) fitWords(row);
  act(() => takeEdit(rows().indexOf(row)));
}

// Up, down and remove keep the focus on the same button of the item it
// acted on (or of the item that takes a removed one's place).
function moveItem(event) {
  const button = event.target.closest("button");
  if (!button) return;
  const row = button.closest("li");
  const list = rows();
  const i = list.indexOf(row);
  let from = i;
  if (button.matches(".up")) {
    if (i === 0) return;
    itemList.insertBefore(list[i - 1], row.nextSibling);
    from = i - 1;
  } else if (button.matches(".down")) {
    if (i + 1 === list.length) return;
    itemList.insertBefore(list[i + 1], row);
    from = i + 1;
  } else if (button.matches(".remove")) {
    // Its comment lines stay, above the item that takes its place.
    const next = list[i + 1];
    if (row.dataset.notes && next) next.dataset.notes = row.dataset.notes + (next.dataset.notes ?? "");
    else if (row.dataset.notes) tail = row.dataset.notes + tail;
    row.remove();
    from = Math.min(i, list.length - 2);
    (from >= 0 ? field(rows()[from], "remove") : addButton).focus();
  }
  numberRows();
  act(() => takeEdit(from));
}

function addItem() {
  const row = newRow(1, 1, []);
  itemList.append(row);
  numberRows();
  field(row, "effect").focus();
  act(() => takeEdit(rows().length - 1));
}

// A show file from the reader's disk: the core reads it (its refusal names
// the file and the line), the editor lists it and the show plays it from
// its first item. A file larger than any show file is read only as far as
// the core needs to refuse it.
async function openFile(file) {
  let bytes;
  try {
    bytes = new Uint8Array(await file.slice(0, Number("{{show_file_max_bytes}}") + 1).arrayBuffer());
  } catch (e) {
    showReason.textContent = `${file.name}: ${e.message}`;
    return;
  }
  act(() => {
    savedName = file.name;
    if (!readShow(bytes, file.name)) takeEdit(0);
  });
}

// A file dropped anywhere on the page.
function dropFile(event) {
  if (!event.dataTransfer.files.length) return;
  event.preventDefault();
  workshop.open = true;
  openFile(event.dataTransfer.files[0]);
}

function saveShow() {
  if (savedText === null) {  // the show it lists, untouched
    giveRows();
    savedText = cString(M, M._rl_edit_text());
  }
  saveAs(savedName, new Blob([savedText], { type: "text/plain;charset=utf-8" }));
}

// act runs an action once the show has started; player is the player's
// controls; took(text) is told the text of each show the editor made that
// the core took, which then plays.
export function showEditor(parts) {
  ({ act, player, took } = parts);
  workshop.addEventListener("toggle", makeRows);
  itemList.addEventListener("change", changeItem);
  itemList.addEventListener("click", moveItem);
  addButton.addEventListener("click", addItem);
  document.getElementById("open").addEventListener("click", () => fileField.click());
  fileField.addEventListener("change", () => {
    if (fileField.files.length) openFile(fileField.files[0]);
    fileField.value = "";
  });
  document.addEventListener("dragover", (event) => {
    if (event.dataTransfer.types.includes("Files")) event.preventDefault();
  });
  document.addEventListener("drop", dropFile);
  document.getElementById("save").addEventListener("click", () => act(saveShow));
  return {
    ready(module) { M = module; },
    listItems,
    // A shared show is shown to its reader.
    open() { workshop.open = true; },
    // A show file's text from the address, taken or refused: the editor
    // lists it, a refused item marked with why, ready to mend.
    showRead(text) { readShow(new TextEncoder().encode(text), "show"); },
    listWords,
  };
}
