// The operations as keys and as version 1's bytes, and version 1's body.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "encode/packed_internal.h"

namespace runline::packed {

std::string Key(const Op& op) {
  std::string key{static_cast<char>(op.kind),      static_cast<char>(op.ends),
                  static_cast<char>(op.arg),       static_cast<char>(op.count),
                  static_cast<char>(op.ms & 0xFF), static_cast<char>(op.ms >> 8)};
  return key + op.values;
}

void PutNumber(std::string& out, std::uint32_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

std::string V1Op(V1Kind kind, std::uint32_t count) {
  std::string out(1, static_cast<char>(kind << 4));
  if (count > 0 && count <= 15) {
    out[0] = static_cast<char>(out[0] | static_cast<char>(count));
  } else {
    PutNumber(out, count);
  }
  return out;
}

std::string V1Bytes(const Op& op) {
  std::string out;
  switch (op.kind) {
    case Kind::kSkip:
      out = V1Op(kV1Skip, op.count);
      break;
    case Kind::kLiteral:
      out = V1Op(kV1Literal, op.count) + op.values;
      break;
    case Kind::kFill:
      out = V1Op(kV1Fill, op.count) + op.values;
      break;
    case Kind::kShift:
      out = V1Op(op.arg == 1 ? kV1Scroll : kV1Shift, op.count);
      if (op.arg != 1) out += static_cast<char>(static_cast<std::int8_t>(op.arg));
      break;
    case Kind::kDuration:
      if (op.arg > 0) {
        out = V1Op(kV1Duration, static_cast<std::uint32_t>(op.arg));
      } else {
        out = std::string(1, static_cast<char>(kV1Duration << 4));
        PutNumber(out, op.ms);
      }
      break;
    case Kind::kMove:
    case Kind::kRepeat:
      throw std::logic_error("packed show: no such operation in version 1");
  }
  if (op.ends) out[0] = static_cast<char>(out[0] | static_cast<char>(kEndsFrame));
  return out;
}

std::string V1Body(const RepeatWriter& w) {
  std::string body;
  std::vector<std::size_t> at;
  const std::vector<Token>& tokens = w.tokens();
  at.reserve(tokens.size());
  for (const Token& t : tokens) {
    at.push_back(body.size());
    if (t.depth == 0) {
      body += V1Bytes(w.op(t.id));
      continue;
    }
    const std::size_t end = t.to < at.size() ? at[t.to] : body.size();
    body += V1Op(kV1Repeat, static_cast<std::uint32_t>(end - at[t.from]));
    PutNumber(body, static_cast<std::uint32_t>(at.back() - at[t.from]));
  }
  return body;
}

}  // namespace runline::packed
