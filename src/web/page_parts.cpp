// Fills the page template with the window's texts and layout from the core's
// table (app/captions.h), so the page holds no copy of them: the caption and
// description, the start button, the 19 labels (buttons with their places,
// tooltips and opening looks, so that they show as the window's before the
// show is ready), the sizes the page's style computes its layout from, the
// width below which it stops being the window's, and the show editor's
// effects and texts; each caption escaped for where it stands, as HTML or
// inside the script's strings (web/page_text.h). Run at build time (under
// node).
// Usage: runline-page-parts TEMPLATE OUTPUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/captions.h"
#include "app/moments.h"
#include "app/show_file.h"
#include "base/messages.h"
#include "live/serial_frame.h"
#include "show/host.h"
#include "web/page_text.h"

namespace {

using runline::HtmlText;
using runline::PagePart;
using runline::Rect;

std::string Place(const char* name, Rect r) {
  std::ostringstream css;
  css << "--" << name << "-x: " << r.left << "; --" << name << "-y: " << r.top << "; --" << name
      << "-w: " << r.width << "; --" << name << "-h: " << r.height << ";";
  return css.str();
}

// A label's look as the page's classes: bgN and fgN, N the SysColor.
std::string LookClasses(runline::LabelLook look) {
  return "bg" + std::to_string(static_cast<int>(look.background)) + " fg" +
         std::to_string(static_cast<int>(look.text));
}

std::string Labels() {
  std::ostringstream html;
  const auto looks = runline::InitialLabelLooks();
  for (int k = 1; k <= runline::kLabelCount; ++k) {
    const Rect r = runline::LabelRect(k);
    html << "    <li style=\"--x: " << r.left << "; --y: " << r.top << "; --w: " << r.width
         << "; --h: " << r.height << "\"><button type=\"button\" class=\""
         << LookClasses(looks[static_cast<std::size_t>(k)]) << "\" title=\""
         << HtmlText(runline::EffectTip(k)) << "\">"
         << HtmlText(runline::kLabelCaptions[static_cast<std::size_t>(k)]) << "</button></li>\n";
  }
  return html.str();
}

// The editor's choice of effect: "9 · Набегающая фраза", with how many
// messages the effect takes.
std::string EffectOptions() {
  std::ostringstream html;
  for (int k = 1; k <= runline::kLabelCount; ++k) {
    std::string_view caption = runline::kLabelCaptions[static_cast<std::size_t>(k)];
    caption.remove_prefix(caption.find_first_not_of(' '));
    html << "<option value=\"" << k << "\" data-words=\"" << runline::EffectMessages(k) << "\">" << k
         << runline::kTipSeparator << HtmlText(caption) << "</option>";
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

// A JSON string.
std::string Json(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The page's texts with their English from the catalogue (base/messages.h),
// as JSON pairs for a script's Map: the page speaks English by them. The
// show's own captions and labels have none and stay as they are.
std::string EnglishTexts(const std::vector<PagePart>& parts) {
  std::string pairs;
  for (const PagePart& part : parts) {
    if (part.kind != PagePart::Kind::kText) continue;
    const std::string english = runline::Localized(part.text, runline::Language::kEnglish);
    if (english == part.text) continue;
    pairs += (pairs.empty() ? "" : ",") + ("[" + Json(part.text) + "," + Json(english) + "]");
  }
  return "[" + pairs + "]";
}

// The page's own parts: the captions as text, escaped where they stand;
// the markup, the style and the numbers made above as they are.
std::vector<PagePart> OwnParts() {
  using namespace runline;
  constexpr auto kVerbatim = PagePart::Kind::kVerbatim;
  return {
      {"{{caption}}", std::string(kCaption)},
      {"{{description}}", std::string(kPageDescription)},
      {"{{layout}}", Layout(), kVerbatim},
      {"{{narrow}}", Narrow(), kVerbatim},
      {"{{labels}}", Labels(), kVerbatim},
      {"{{start}}", std::string(kStartCaption)},
      {"{{words_prompt}}", std::string(kWordsPrompt)},
      {"{{words_show}}", std::string(kWordsShowButton)},
      {"{{effect_options}}", EffectOptions(), kVerbatim},
      {"{{editor_title}}", std::string(kEditorTitle)},
      {"{{editor_items}}", std::string(kEditorItems)},
      {"{{editor_item}}", std::string(kEditorItem)},
      {"{{editor_effect}}", std::string(kEditorEffect)},
      {"{{editor_words}}", std::string(kEditorWords)},
      {"{{editor_second_words}}", std::string(kEditorSecondWords)},
      {"{{editor_count}}", std::string(kEditorCount)},
      {"{{editor_up}}", std::string(kEditorUp)},
      {"{{editor_down}}", std::string(kEditorDown)},
      {"{{editor_remove}}", std::string(kEditorRemove)},
      {"{{editor_add}}", std::string(kEditorAdd)},
      {"{{editor_open}}", std::string(kEditorOpen)},
      {"{{editor_save}}", std::string(kEditorSave)},
      {"{{editor_save_name}}", std::string(kEditorSaveName)},
      {"{{editor_words_note}}", std::string(kEditorWordsNote)},
      {"{{downloads_title}}", std::string(kDownloadsTitle)},
      {"{{download_gif}}", std::string(kDownloadGif)},
      {"{{download_gif_name}}", std::string(kSaveGifName)},
      {"{{download_png}}", std::string(kDownloadPng)},
      {"{{download_png_name}}", std::string(kDownloadPngName)},
      {"{{download_board}}", std::string(kDownloadBoard)},
      {"{{download_board_name}}", std::string(kSaveBoardName)},
      {"{{download_making}}", std::string(kDownloadMaking)},
      {"{{download_cancel}}", std::string(kSaveCancel)},
      {"{{download_cancelled}}", std::string(kDownloadCancelled)},
      {"{{download_failed}}", std::string(kSaveFailed)},
      {"{{board_note}}", std::string(kBoardNote)},
      {"{{board_link}}", std::string(kBoardLink)},
      {"{{usb_title}}", std::string(kUsbTitle)},
      {"{{usb_connect}}", std::string(kUsbConnect)},
      {"{{usb_disconnect}}", std::string(kUsbDisconnect)},
      {"{{usb_note}}", std::string(kUsbNote)},
      {"{{usb_connected}}", std::string(kUsbConnected)},
      {"{{usb_lost}}", std::string(kUsbLost)},
      {"{{usb_unavailable}}", std::string(kUsbUnavailable)},
      {"{{board_link_end}}", std::string(kBoardLinkEnd)},
      {"{{show_file_max_bytes}}", std::to_string(kShowFileMaxBytes), kVerbatim},
      {"{{show_file_max_count}}", std::to_string(kShowFileMaxCount), kVerbatim},
      {"{{serial_baud}}", std::to_string(live::kSerialBaud), kVerbatim},
  };
}

// Every part of the page: its own, and their English.
std::vector<PagePart> Parts() {
  std::vector<PagePart> parts = OwnParts();
  parts.push_back({"{{english_texts}}", EnglishTexts(parts)});
  return parts;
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
  std::string page;
  try {
    // A template of script alone (a file of the page's script) takes the
    // captions as script throughout.
    const std::string_view name = argv[1];
    page = runline::FilledPage(buffer.str(), Parts(), name.ends_with(".js") || name.ends_with(".mjs"));
  } catch (const std::invalid_argument& e) {
    std::cerr << "runline-page-parts: " << e.what() << "\n";
    return 1;
  }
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
