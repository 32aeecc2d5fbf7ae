// The packed show for small boards: the frames and durations of the C header
// in a few kilobytes that a player decodes frame by frame in fixed memory
// (firmware/src/runline_player.c; the format is in docs/packed-format.md).
#pragma once

#include <string>

#include "encode/firmware_frames.h"
#include "encode/timeline.h"

namespace runline {

// The packed bytes; checked by playing them back with the firmware player.
// Goes over the frames three times, keeping none of them.
// Version 2 unless asked for 1, which older players read.
constexpr int kPackedVersion = 2;
std::string EncodePacked(const FrameSource& frames, int version = kPackedVersion);
std::string EncodePacked(const ShowTimeline& timeline, int version = kPackedVersion);

// The bytes as a C header: runline_show[RUNLINE_SHOW_SIZE], kept in flash
// (PROGMEM) on AVR and plain const data elsewhere.
std::string PackedCHeader(const std::string& packed);

}  // namespace runline
