/*
 * Reads back the C header the exporter writes. Each line that begins with two spaces and "{0x" is
 * one frame, its hex bytes taken in order. After the line naming runline_frame_ms[, the indented
 * comma-separated numbers become the durations of those frames, matched by position. ReadCHeader
 * only loads the file and passes its text to ParseCHeader.
 */
#include "support/c_header.h"

#include <fstream>
#include <sstream>

namespace runline::testing {

Frame FrameFromHex(const std::string& hex) {
  Frame f{};
  // Two hex digits make each byte, and the loop stops at the frame's end or the string's end. A
  // short string therefore leaves the remaining bytes zero: "8001" sets only bytes 0 and 1.
  for (std::size_t i = 0; i < f.size() && 2 * i + 1 < hex.size(); ++i) {
    f[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  }
  return f;
}

std::vector<CFrame> ReadCHeader(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return ParseCHeader(text.str());
}

std::vector<CFrame> ParseCHeader(const std::string& text) {
  std::istringstream in(text);
  std::vector<CFrame> frames;
  std::string line;
  bool inMs = false;
  std::size_t nextMs = 0;
  while (std::getline(in, line)) {
    if (line.rfind("  {0x", 0) == 0) {
      std::string hex;
      // Each "0x" starts one byte. The search resumes four characters on, past "0x" and its two
      // digits, and stops once 192 digits, one whole frame, are gathered.
      for (std::size_t at = line.find("0x"); at != std::string::npos && hex.size() < 192;
           at = line.find("0x", at + 4)) {
        hex += line.substr(at + 2, 2);
      }
      frames.push_back({0, FrameFromHex(hex)});
    } else if (line.find("runline_frame_ms[") != std::string::npos) {
      inMs = true;
    } else if (inMs && line.rfind("  ", 0) == 0) {
      std::istringstream numbers(line);
      std::string n;
      while (std::getline(numbers, n, ',')) {
        if (n.find_first_not_of(' ') != std::string::npos && nextMs < frames.size()) {
          frames[nextMs++].ms = static_cast<unsigned>(std::stoul(n));
        }
      }
    }
  }
  // nextMs can never pass frames.size(), so a mismatch here means some frames got no duration.
  if (nextMs != frames.size()) frames.clear();  // durations missing: not a whole header
  return frames;
}

}  // namespace runline::testing
