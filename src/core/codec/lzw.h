// LZWDecode: codes read most significant bit first, 9 to 12 bits wide, 256 clears the table,
// 257 ends the data, new entries from 258. Lenient: an invalid code ends decoding with the bytes
// decoded before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/codec/output_limit.h"
#include "core/result.h"

namespace kordune {

// A non-zero `early_change` widens the codes one entry early (EarlyChange 1, the default, as in
// TIFF); 0 widens them as late as possible (as in GIF). Output stops at `max_output` bytes.
Result<std::vector<std::uint8_t>> lzwdecode_with_earlychange(
    std::span<const std::uint8_t> data, std::int32_t early_change,
    std::size_t max_output = kDefaultMaxDecodedBytes);

// lzwdecode_with_earlychange with early_change 1.
Result<std::vector<std::uint8_t>> lzwdecode(std::span<const std::uint8_t> data,
                                            std::size_t max_output = kDefaultMaxDecodedBytes);

}  // namespace kordune
