#include "export/trace.h"

#include "app/virtual_clock.h"
#include "encode/show_stream.h"
#include "export/options.h"
#include "export/output_file.h"

namespace runline {

std::string TraceHeader() { return "# n t_ms step interval_ms labels frame\n"; }

std::string LabelList(std::uint32_t labels) {
  std::string out;
  for (int k = 1; k <= kLabelCount; ++k) {
    if (!(labels & (1u << k))) continue;
    if (!out.empty()) out += ',';
    out += std::to_string(k);
  }
  return out.empty() ? "-" : out;
}

std::string FrameHex(const Frame& frame) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(frame.size() * 2, '0');
  for (std::size_t i = 0; i < frame.size(); ++i) {
    out[2 * i] = kHex[frame[i] >> 4];
    out[2 * i + 1] = kHex[frame[i] & 15];
  }
  return out;
}

std::string TraceLine(const TickRecord& r) {
  std::string line;
  line.reserve(240);
  line += std::to_string(r.n);
  line += ' ';
  line += std::to_string(r.t);
  line += ' ';
  line += std::to_string(r.step);
  line += ' ';
  line += std::to_string(r.interval);
  line += ' ';
  line += LabelList(r.labels);
  line += ' ';
  line += FrameHex(*r.frame);
  return line;
}

// One line per tick, written as the show plays.
void WriteTraceFormat(const ShowStream& show, const ExportOptions&, ByteSink& out) {
  out.Write(TraceHeader());
  std::string line;
  const bool ended = show.Ticks([&](const TickRecord& r) {
    line = TraceLine(r);
    line += '\n';
    out.Write(line);
  });
  if (!ended)
    throw std::runtime_error("the show did not end within " + PlayLimitText() + " after the last press");
}

}  // namespace runline
