// --format packed: the show's frames packed for the firmware player.
#include "encode/packed.h"

#include "encode/saves.h"
#include "export/format.h"
#include "export/options.h"

namespace runline {

// The packed show: its bytes, or a C header of them when the output's name
// ends in .h (in either case, as the ending chose the format).
void WritePackedFormat(const ShowStream& show, const ExportOptions& o, ByteSink& out) {
  const std::string packed = EncodePacked(FirmwareSource(show), o.packedVersion.value_or(kPackedVersion));
  const bool header = o.output && FileEnding(*o.output) == ".h";
  out.Write(header ? PackedCHeader(packed) : packed);
}

}  // namespace runline
