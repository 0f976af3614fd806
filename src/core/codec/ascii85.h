// The two text decoders: ASCII85Decode and ASCIIHexDecode. Both are lenient: characters outside
// their alphabet are skipped and malformed input gives what could be decoded; neither fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/codec/output_limit.h"
#include "core/result.h"

namespace kordune {

// Base-85 groups of five characters from "!" to "u", "z" for five "!"; an optional leading "<~";
// the data ends at its first "~". Output stops at `max_output` bytes.
Result<std::vector<std::uint8_t>> ascii85decode(std::span<const std::uint8_t> data,
                                                std::size_t max_output = kDefaultMaxDecodedBytes);

// Pairs of hexadecimal digits up to the first ">"; other bytes are skipped, and a last unpaired
// digit is the high nibble of one more byte.
Result<std::vector<std::uint8_t>> asciihexdecode(std::span<const std::uint8_t> data);

}  // namespace kordune
