// The trace: one text line per tick that ran a state body.
#pragma once

#include <string>

#include "app/virtual_clock.h"

namespace runline {

std::string TraceHeader();
// `<n> <t_ms> <step> <interval_ms> <labels> <frame>` without the newline.
std::string TraceLine(const TickRecord& r);
// "1", "3,19"; "-" where no label is highlighted.
std::string LabelList(std::uint32_t labels);
// The frame as 192 lowercase hex digits, column 0 first.
std::string FrameHex(const Frame& frame);

}  // namespace runline
