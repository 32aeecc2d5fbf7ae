#include "export/board.h"

#include "board/board_image.h"
#include "encode/packed.h"
#include "encode/saves.h"

namespace runline {

const board::Board& BoardOf(const ExportOptions& o) { return *board::FindBoard(*o.board); }

board::SignSettings SettingsOf(const ExportOptions& o) {
  board::SignSettings s;
  if (o.module) s = board::WithModule(s, *board::ModuleOfName(*o.module));
  if (o.modules) s.modules = *o.modules;
  if (o.entry) s.entry = *o.entry == "left" ? board::Entry::kLeft : board::Entry::kRight;
  if (o.layout.window) {
    constexpr board::Window kWindows[] = {board::Window::kLeft, board::Window::kCentre,
                                          board::Window::kRight};
    s.window = kWindows[static_cast<int>(*o.layout.window)];
  }
  if (o.intensity) s.intensity = *o.intensity;
  return s;
}

std::vector<std::uint8_t> BoardImageOf(const ShowStream& show, const ExportOptions& o) {
  const board::Board& b = BoardOf(o);
  try {
    if (o.pattern) return board::BoardImageForPattern(b, SettingsOf(o));
    const std::string packed = EncodePacked(FirmwareSource(show));
    return board::BoardImage(b, SettingsOf(o),
                             {reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size()});
  } catch (const board::BoardImageError& e) {
    throw UsageError("--board " + std::string(b.name) + ": " + e.what());
  }
}

int UploadShow(const ExportOptions&) { throw UsageError("--upload: this build cannot write to a board yet"); }

}  // namespace runline
