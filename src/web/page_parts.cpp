// Fills the page template with the window's texts and layout from the core's
// table (app/captions.h), so the page holds no copy of them: the caption and
// description, the start button, the 19 labels (buttons with their places,
// tooltips and opening looks, so that they show as the window's before the
// show is ready), the sizes the page's style computes its layout from, the
// width below which it stops being the window's, and the show editor's
// effects and texts. Run at build time (under node).
// Usage: runline-page-parts TEMPLATE OUTPUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/captions.h"
#include "app/moments.h"
#include "app/show_file.h"
#include "show/host.h"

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
         << LookClasses(looks[static_cast<std::size_t>(k)]) << "\" title=\"" << Escape(runline::EffectTip(k))
         << "\">" << Escape(runline::kLabelCaptions[static_cast<std::size_t>(k)]) << "</button></li>\n";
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
         << runline::kTipSeparator << Escape(caption) << "</option>";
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
  using namespace runline;
  const std::pair<const char*, std::string> parts[] = {
      {"{{caption}}", Escape(kCaption)},
      {"{{description}}", Escape(kPageDescription)},
      {"{{layout}}", Layout()},
      {"{{narrow}}", Narrow()},
      {"{{labels}}", Labels()},
      {"{{start}}", Escape(kStartCaption)},
      {"{{words_prompt}}", Escape(kWordsPrompt)},
      {"{{words_show}}", Escape(kWordsShowButton)},
      {"{{effect_options}}", EffectOptions()},
      {"{{editor_title}}", Escape(kEditorTitle)},
      {"{{editor_items}}", Escape(kEditorItems)},
      {"{{editor_item}}", Escape(kEditorItem)},
      {"{{editor_effect}}", Escape(kEditorEffect)},
      {"{{editor_words}}", Escape(kEditorWords)},
      {"{{editor_second_words}}", Escape(kEditorSecondWords)},
      {"{{editor_count}}", Escape(kEditorCount)},
      {"{{editor_up}}", Escape(kEditorUp)},
      {"{{editor_down}}", Escape(kEditorDown)},
      {"{{editor_remove}}", Escape(kEditorRemove)},
      {"{{editor_add}}", Escape(kEditorAdd)},
      {"{{editor_open}}", Escape(kEditorOpen)},
      {"{{editor_save}}", Escape(kEditorSave)},
      {"{{editor_save_name}}", Escape(kEditorSaveName)},
      {"{{downloads_title}}", Escape(kDownloadsTitle)},
      {"{{download_gif}}", Escape(kDownloadGif)},
      {"{{download_gif_name}}", Escape(kSaveGifName)},
      {"{{download_png}}", Escape(kDownloadPng)},
      {"{{download_png_name}}", Escape(kDownloadPngName)},
      {"{{download_board}}", Escape(kDownloadBoard)},
      {"{{download_board_name}}", Escape(kSaveBoardName)},
      {"{{download_making}}", Escape(kDownloadMaking)},
      {"{{download_cancel}}", Escape(kSaveCancel)},
      {"{{download_cancelled}}", Escape(kDownloadCancelled)},
      {"{{download_failed}}", Escape(kSaveFailed)},
      {"{{board_note}}", Escape(kBoardNote)},
      {"{{board_link}}", Escape(kBoardLink)},
      {"{{usb_title}}", Escape(kUsbTitle)},
      {"{{usb_connect}}", Escape(kUsbConnect)},
      {"{{usb_disconnect}}", Escape(kUsbDisconnect)},
      {"{{usb_note}}", Escape(kUsbNote)},
      {"{{usb_connected}}", Escape(kUsbConnected)},
      {"{{usb_lost}}", Escape(kUsbLost)},
      {"{{usb_unavailable}}", Escape(kUsbUnavailable)},
      {"{{board_link_end}}", Escape(kBoardLinkEnd)},
      {"{{show_file_max_bytes}}", std::to_string(kShowFileMaxBytes)},
  };
  for (const auto& [marker, text] : parts) {
    // Every marker as often as the template has it; none at all is a fault.
    if (!Replace(page, marker, text)) return 1;
    while (page.find(marker) != std::string::npos) Replace(page, marker, text);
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
