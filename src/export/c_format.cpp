// --format c: the show's frames for firmware as a C header.
#include "encode/saves.h"
#include "export/format.h"

namespace runline {

void WriteCFormat(const ShowStream& show, const ExportOptions&, ByteSink& out) {
  WriteCHeader(FirmwareSource(show), out);
}

}  // namespace runline
