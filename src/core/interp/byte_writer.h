// ByteWriter: a sink for bytes written by the engine (the tag writer, and later the converters).
// The Python layer implements it over a file object; MemoryWriter keeps the bytes in memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace kordune {

class ByteWriter {
 public:
  virtual ~ByteWriter();
  // Writes all of `bytes` or fails (an Io error, for instance).
  virtual Result<void> write_all(std::span<const std::uint8_t> bytes) = 0;
  virtual Result<void> flush() = 0;
};

// The bytes of `text`, for writers.
inline std::span<const std::uint8_t> as_byte_span(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class MemoryWriter final : public ByteWriter {
 public:
  Result<void> write_all(std::span<const std::uint8_t> bytes) override;
  Result<void> flush() override;

  // Everything written so far.
  const std::string& contents() const { return contents_; }
  std::size_t flush_count() const { return flush_count_; }

 private:
  std::string contents_;
  std::size_t flush_count_ = 0;
};

}  // namespace kordune
