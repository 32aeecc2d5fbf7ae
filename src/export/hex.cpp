// --format hex: the board's image as Intel HEX, for avrdude.
#include "board/intel_hex.h"
#include "export/board.h"

namespace runline {

void WriteHexFormat(const ShowStream& show, const ExportOptions& o, ByteSink& out) {
  out.Write(board::IntelHex(BoardImageOf(show, o)));
}

}  // namespace runline
