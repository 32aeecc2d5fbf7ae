// The page's language: Russian, as the sign's captions are, or English with
// ?lang=en or when the browser asks for English first (?lang=ru keeps it
// Russian). The page's own texts are written into it in Russian; their
// English comes from the catalogue of messages (base/messages.h) at build
// time, and the core puts its own messages in the language it is told.
// The show's captions and labels stay as they are in both.
import { cString, toTextBuffer } from "./heap.js";

const english = new Map(JSON.parse("{{english_texts}}"));

function chosenLanguage() {
  const asked = new URLSearchParams(location.search).get("lang");
  if (asked === "en" || asked === "ru") return asked;
  const browser = (navigator.languages && navigator.languages[0]) || navigator.language || "";
  return /^en\b/i.test(browser) ? "en" : "ru";
}

export const language = chosenLanguage();

// One of the page's own texts in the page's language.
export function say(text) {
  return language === "en" ? english.get(text) ?? text : text;
}

// A message of the core that did not come through the page's show (the
// downloads' worker's), in the page's language.
export function sayMessage(M, message) {
  toTextBuffer(M, message);
  return cString(M, M._rl_localized());
}

// The page's texts as its markup holds them, in the page's language: the
// elements' texts and the attributes a reader meets.
export function speakPage(root) {
  document.documentElement.lang = language;
  if (language !== "en") return;
  for (const template of root.querySelectorAll("template")) speakPage(template.content);
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.nodeValue.trim();
    if (english.has(text)) node.nodeValue = node.nodeValue.replace(text, english.get(text));
  }
  for (const element of root.querySelectorAll("[title], [aria-label]")) {
    for (const name of ["title", "aria-label"]) {
      const value = element.getAttribute(name);
      if (value !== null && english.has(value)) element.setAttribute(name, english.get(value));
    }
  }
}
