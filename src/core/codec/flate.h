// FlateDecode: zlib-wrapped deflate data. Lenient by design: data that turns corrupt part-way
// gives everything decoded before the corrupt byte (so a wrong Adler-32 checksum costs nothing),
// and data that simply ends early gives what was decoded so far. Never fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/codec/output_limit.h"

namespace kordune {

struct FlateResult {
  std::vector<std::uint8_t> bytes;
  // True when the data was corrupt (bytes holds what came before the fault).
  bool corrupt = false;
  // True when decoding stopped at `max_output` bytes.
  bool truncated = false;
};

// Inflates `data`, which must start with a two-byte zlib header (without one the result is empty
// and corrupt). Output stops at `max_output` bytes.
FlateResult flate_decode(std::span<const std::uint8_t> data,
                         std::size_t max_output = kDefaultMaxDecodedBytes);

}  // namespace kordune
