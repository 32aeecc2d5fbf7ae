// The downloads' entry points of the page's WebAssembly module, for the
// page's worker (downloadsWorker in page.html), which runs an instance of
// its own: the show to write out, then the GIF, the board's header or a
// picture. Each result stays in the module until the next one is made; the
// worker copies it out. Listed in cmake/web.cmake's exports, they need no
// Emscripten header.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "web/downloads.h"

namespace {
runline::Downloads& Saves() {
  static runline::Downloads saves;
  return saves;
}

std::string& Input() {
  static std::string input;
  return input;
}

std::string& Output() {
  static std::string output;
  return output;
}

runline::Frame& Picture() {
  static runline::Frame picture{};
  return picture;
}

std::string& Failure() {
  static std::string failure;
  return failure;
}

// Makes the output, or keeps why it could not be made: 1 or 0.
template <typename Make>
int Made(Make make) {
  try {
    Output() = make();
    Failure().clear();
    return 1;
  } catch (const std::exception& e) {
    Output().clear();
    Failure() = e.what();
    return 0;
  }
}
}  // namespace

extern "C" {

// The worker's report of how far a long output has come (downloads_library.js).
void rle_progress(double done, double total);

// Where the worker writes the words or the show file's text (UTF-8, `bytes` long).
char* rle_input(int bytes) {
  Input().resize(static_cast<std::size_t>(bytes > 0 ? bytes : 0));
  return Input().data();
}

// The input is the words of the built-in show (kind 0) or a show file's
// text (kind 1): "" when taken, else why not (UTF-8, ending in a NUL).
const char* rle_use(int kind) {
  static std::string refusal;
  refusal = kind == 1 ? Saves().UseShow(Input()) : Saves().UseWords(Input());
  return refusal.c_str();
}

int rle_gif() {
  return Made([] {
    return Saves().Gif([](std::size_t done, std::size_t total) {
      rle_progress(static_cast<double>(done), static_cast<double>(total));
    });
  });
}

int rle_board_header() {
  return Made([] { return Saves().BoardHeader(); });
}

// Where the worker writes the picture for rle_png: its 96 columns, bit r
// for row r from the top.
std::uint8_t* rle_picture() { return Picture().data(); }

int rle_png() {
  return Made([] { return runline::Downloads::Png(Picture()); });
}

const char* rle_output() { return Output().data(); }
int rle_output_size() { return static_cast<int>(Output().size()); }
// Why the last output could not be made (UTF-8, ending in a NUL).
const char* rle_failure() { return Failure().c_str(); }
}
