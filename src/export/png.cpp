// --format png: the picture at --at, counted from the part's first moment.
#include "encode/png.h"

#include "encode/saves.h"
#include "export/options.h"

namespace runline {

void WritePngFormat(const ShowStream& show, const ExportOptions& o, ByteSink& out) {
  out.Write(EncodePng(ShowPictureAt(show, *o.at + show.Part().from), o.scale));
}

}  // namespace runline
