// Where an encoder's bytes go: a sink they stream into as they are made, so
// that memory does not grow with the length of the output.
#pragma once

#include <string>
#include <string_view>

namespace runline {

// Bytes a format writes out, in order.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Write(std::string_view bytes) = 0;
};

// Keeps the bytes in memory: for tests and callers that want the bytes.
class StringSink : public ByteSink {
 public:
  void Write(std::string_view bytes) override { bytes_ += bytes; }
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace runline
