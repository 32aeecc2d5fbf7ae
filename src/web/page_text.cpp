#include "web/page_text.h"

#include <stdexcept>
#include <vector>

namespace runline {

namespace {

constexpr std::string_view kOpen = "{{";
constexpr std::string_view kClose = "}}";
constexpr std::string_view kScriptStart = "<script";
constexpr std::string_view kScriptEnd = "</script";

// True when `at` lies inside a <script> element of the page: after its
// start tag, before its end tag.
bool InScript(std::string_view page, std::size_t at) {
  const std::size_t start = page.rfind(kScriptStart, at);
  if (start == std::string_view::npos) return false;
  const std::size_t end = page.rfind(kScriptEnd, at);
  return end == std::string_view::npos || end < start;
}

}  // namespace

std::string HtmlText(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string ScriptText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::string_view three = text.substr(i, 3);
    if (three == "\u2028" || three == "\u2029") {  // line ends to JavaScript
      out += three == "\u2028" ? "\\u2028" : "\\u2029";
      i += 2;
    } else if (c == '\\' || c == '"' || c == '\'' || c == '`' || c == '$') {
      out += '\\';
      out += text[i];
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == '<') {
      out += "\\x";
      out += "0123456789ABCDEF"[c >> 4];
      out += "0123456789ABCDEF"[c & 0xF];
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string FilledPage(std::string_view page, std::span<const PagePart> parts, bool script) {
  std::vector<bool> used(parts.size(), false);
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = page.find(kOpen, from)) != std::string_view::npos;) {
    const std::size_t close = page.find(kClose, at + kOpen.size());
    if (close == std::string_view::npos) break;
    const std::string_view marker = page.substr(at, close + kClose.size() - at);
    std::size_t k = 0;
    while (k < parts.size() && parts[k].marker != marker) ++k;
    out += page.substr(from, at - from);
    from = at + marker.size();
    if (k == parts.size()) {
      out += marker;
      continue;
    }
    used[k] = true;
    const PagePart& part = parts[k];
    if (part.kind == PagePart::Kind::kVerbatim)
      out += part.text;
    else
      out += script || InScript(page, at) ? ScriptText(part.text) : HtmlText(part.text);
  }
  out += page.substr(from);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (!used[k]) throw std::invalid_argument("the template has no " + std::string(parts[k].marker));
  }
  return out;
}

}  // namespace runline
