#include "web/downloads.h"

#include <utility>

#include "app/phrases.h"
#include "encode/png.h"
#include "encode/saves.h"

namespace runline {

std::string Downloads::UseWords(std::string_view utf8) {
  std::optional<ShowPhrases> phrases;
  if (!utf8.empty()) {
    try {
      phrases = PhrasesOfMessage(utf8);
    } catch (const MessageError& e) {
      return e.what();
    }
  }
  phrases_ = std::move(phrases);
  file_.reset();
  return {};
}

std::string Downloads::UseShow(std::string_view utf8) {
  try {
    file_ = std::make_shared<const ShowFile>(ParseShowFile(utf8, "show"));
  } catch (const ShowFileError& e) {
    return e.what();
  }
  phrases_.reset();
  return {};
}

// The show pressed at 0, as the exporter plays it without --press-at.
ShowStream Downloads::Stream() const {
  ShowRequest request;
  request.phrases = phrases_ ? &*phrases_ : nullptr;
  request.show = file_;
  return ShowStream(request);
}

std::string Downloads::Gif(const std::function<void(std::size_t, std::size_t)>& progress) const {
  const ShowStream show = Stream();
  StringSink out;
  WriteShowGif(show, WholeGifRange(show), 1, out, progress);
  return std::move(out.bytes());
}

std::string Downloads::BoardHeader() const { return runline::BoardHeader(Stream()); }

std::string Downloads::Png(const Frame& picture) { return EncodePng(picture, 1); }

}  // namespace runline
