// The cap on the decoded size of one stream. A few hundred bytes of Flate, LZW or RunLength data
// can expand to gigabytes, so every decoder stops once it has produced this many bytes and returns
// what it has, as for a stream that ends early.
#pragma once

#include <cstddef>

namespace kordune {

inline constexpr std::size_t kDefaultMaxDecodedBytes = std::size_t{256} << 20;  // 256 MiB

// How much compressed data zlib is given, and how much room it gets, per inflate() call.
inline constexpr std::size_t kInflateInputChunk = 32 * 1024;
inline constexpr std::size_t kInflateOutputChunk = 64 * 1024;

}  // namespace kordune
