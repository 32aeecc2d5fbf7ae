// Fills the page template with the window's texts and layout from the core's
// table (app/captions.h), so the page holds no copy of them: the caption and
// description, the start button, the 19 labels (buttons with their places and
// tooltips), the sizes the page's style computes its layout from and the
// width below which it stops being the window's. Run at build time (under node).
// Usage: runline-page-parts TEMPLATE OUTPUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/captions.h"
#include "app/moments.h"

namespace {

using runline::Rect;

std::string Escape(std::string_view text) {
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

std::string Place(const char* name, Rect r) {
  std::ostringstream css;
  css << "--" << name << "-x: " << r.left << "; --" << name << "-y: " << r.top << "; --" << name
      << "-w: " << r.width << "; --" << name << "-h: " << r.height << ";";
  return css.str();
}

std::string Labels() {
  std::ostringstream html;
  for (int k = 1; k <= runline::kLabelCount; ++k) {
    const Rect r = runline::LabelRect(k);
    html << "    <li style=\"--x: " << r.left << "; --y: " << r.top << "; --w: " << r.width
         << "; --h: " << r.height << "\"><button type=\"button\" title=\"" << Escape(runline::EffectTip(k))
         << "\">" << Escape(runline::kLabelCaptions[static_cast<std::size_t>(k)]) << "</button></li>\n";
  }
  return html.str();
}

std::string Layout() {
  std::ostringstream css;
  css << ":root { " << Place("form", runline::kClientArea) << " " << Place("sign", runline::kSignArea) << " "
      << Place("start", runline::kStartButton) << " --font: " << runline::kFontPixels << "; }";
  return css.str();
}

// A screen narrower than the window.
std::string Narrow() { return "(max-width: " + std::to_string(runline::kClientArea.width - 1) + ".98px)"; }

bool Replace(std::string& page, const std::string& marker, const std::string& with) {
  const std::size_t at = page.find(marker);
  if (at == std::string::npos) {
    std::cerr << "runline-page-parts: the template has no " << marker << "\n";
    return false;
  }
  page.replace(at, marker.size(), with);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: runline-page-parts TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  if (!in) {
    std::cerr << "runline-page-parts: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string page = buffer.str();
  const bool filled = Replace(page, "{{caption}}", Escape(runline::kCaption)) &&
                      Replace(page, "{{description}}", Escape(runline::kPageDescription)) &&
                      Replace(page, "{{layout}}", Layout()) && Replace(page, "{{narrow}}", Narrow()) &&
                      Replace(page, "{{labels}}", Labels()) &&
                      Replace(page, "{{start}}", Escape(runline::kStartCaption)) &&
                      Replace(page, "{{words_prompt}}", Escape(runline::kWordsPrompt)) &&
                      Replace(page, "{{words_show}}", Escape(runline::kWordsShowButton));
  if (!filled) return 1;
  const std::string temporary = std::string(argv[2]) + ".tmp";
  std::ofstream out(temporary, std::ios::binary);
  out << page;
  out.close();
  if (!out || std::rename(temporary.c_str(), argv[2]) != 0) {
    std::cerr << "runline-page-parts: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
