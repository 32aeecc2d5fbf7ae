// Row drop (a staged picture falls into the sign) and the blast (two fronts of
// sparks running apart from a lit square).
#pragma once

#include <array>
#include <cstdint>

#include "matrix/sign.h"

namespace runline {

// A blast shows a frame every 40 ms.
inline constexpr std::uint32_t kBlastFrameMs = 40;

// Frame f of a blast: row A lights the two outer columns, row B the two inner.
inline constexpr int kBlastFrames = 15;
inline constexpr std::array<std::array<std::uint8_t, kBlastFrames>, 2> BlastPatterns = {{
    // frame: 0   1   2   3   4   5   6   7   8   9  10  11  12  13  14
    {42, 42, 42, 73, 73, 73, 17, 17, 34, 66, 4, 8, 16, 96, 0},  // A, outer
    {28, 42, 42, 42, 73, 73, 73, 17, 17, 34, 66, 2, 8, 16, 0},  // B, inner
}};

// The picture moves one row down; the top row comes from the staging plane.
void DropRow(Sign& s);
// Clears the sign and shows one frame of the fronts, then moves them apart.
void BlastStep(Sign& s);
// Lights the square at columns 47..49 and sets the blast up around it (its
// callers set the blast's pace).
void IgniteBlast(Sign& s);
// Shows blast frame BlastFrame and counts it.
void BlastTick(Sign& s);

}  // namespace runline
