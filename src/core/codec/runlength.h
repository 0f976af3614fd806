// RunLengthDecode: length bytes 0-127 copy that many plus one literal bytes, 129-255 repeat the
// next byte 257 - L times, 128 ends the data. Lenient: a short literal run skips only its length
// byte, and the end of the data ends decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/codec/output_limit.h"
#include "core/result.h"

namespace kordune {

// Never fails; output stops at `max_output` bytes.
Result<std::vector<std::uint8_t>> rldecode(std::span<const std::uint8_t> data,
                                           std::size_t max_output = kDefaultMaxDecodedBytes);

}  // namespace kordune
