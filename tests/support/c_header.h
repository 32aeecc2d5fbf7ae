// Test support: the frames and durations of a runline-export --format c
// header, as firmware gets them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "matrix/columns.h"

namespace runline::testing {

struct CFrame {
  unsigned ms = 0;  // how long it stands; 0: for good
  Frame frame{};
};

// The frames of the header in `file`, in order; empty when it holds none.
std::vector<CFrame> ReadCHeader(const std::filesystem::path& file);

// The same for the header's text.
std::vector<CFrame> ParseCHeader(const std::string& text);

// A frame from 192 hex digits (column 0 first).
Frame FrameFromHex(const std::string& hex);

}  // namespace runline::testing
