// --format gif: the GIF of the part of the show that --from and --to (or
// --effect) choose.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "encode/saves.h"
#include "export/options.h"

namespace runline {

namespace {
// Progress on a terminal only, so that scripts see clean output.
void ShowProgress(std::size_t done, std::size_t total) {
  static const bool terminal = isatty(STDERR_FILENO);
  if (!terminal || (done % 64 != 0 && done != total)) return;
  const std::string line = Spoken("picture " + std::to_string(done) + " of " + std::to_string(total));
  std::fprintf(stderr, "\rrunline-export: %s", line.c_str());
  if (done == total) std::fputc('\n', stderr);
}
}  // namespace

// The whole show, or the part --from and --to or --effect choose.
void WriteGifFormat(const ShowStream& show, const ExportOptions& o, ByteSink& out) {
  GifRange range = WholeGifRange(show);
  if (o.from) range.from = *o.from;
  if (o.to) {
    range.to = *o.to;
    range.holdLast = false;
  }
  if (range.from > range.to) {
    throw UsageError("--from " + std::to_string(range.from) + " is later than the show's last tick at " +
                     std::to_string(range.to) + " ms");
  }
  WriteShowGif(show, range, o.scale, out, ShowProgress);
}

}  // namespace runline
