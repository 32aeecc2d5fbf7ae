// What the page's downloads make, in a worker of their own: the GIF of the
// whole show, a picture of one moment and the board's header, byte for byte
// what runline-export writes for the same show (encode/saves.h). The worker
// takes the show the page plays, as the page has it: its words, or its show
// file's text.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/show_file.h"
#include "encode/show_stream.h"
#include "matrix/columns.h"
#include "show/show.h"

namespace runline {

class Downloads {
 public:
  // The built-in show with a person's words (UTF-8; "" for the built-in
  // ones): "" when taken, else why not, in one line.
  std::string UseWords(std::string_view utf8);
  // A show file's text (UTF-8): "" when taken, else "show:LINE: why".
  std::string UseShow(std::string_view utf8);

  // `runline-export --format gif` (--show FILE or --text M): the whole show.
  // `progress` hears (steps written, steps in all) now and then.
  std::string Gif(const std::function<void(std::size_t, std::size_t)>& progress = {}) const;
  // `runline-export --format packed -o runline_show.h`.
  std::string BoardHeader() const;
  // `runline-export --format png --at T` for a moment whose picture is
  // `picture`: the picture on the sign is the one the show drew last at T.
  static std::string Png(const Frame& picture);

 private:
  ShowStream Stream() const;

  std::optional<ShowPhrases> phrases_;
  std::shared_ptr<const ShowFile> file_;
};

}  // namespace runline
