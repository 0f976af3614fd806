// The filter chain of a stream: each filter the engine has a codec for (FlateDecode, LZWDecode,
// ASCII85Decode, ASCIIHexDecode, RunLengthDecode) is undone in order, each followed by the
// predictor its own decode parameters ask for. Decoding stops at the first filter without a codec
// here (image codecs, Crypt, unknown names) and the bytes are returned as they stand there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/codec/output_limit.h"
#include "core/model/dict.h"

namespace kordune {

// One filter of a chain: its name and its decode parameters (nullptr when it has none). Both are
// borrowed from the stream dictionary for the duration of the call.
struct FilterStep {
  std::string_view name;
  const Dict* parms = nullptr;
};

struct FilterLimits {
  // Decoded bytes of one stream; each step stops there, as a stream that ends early would.
  std::size_t max_decoded_bytes = kDefaultMaxDecodedBytes;
  // Steps beyond this many are not applied (each step may expand its input).
  std::size_t max_filter_chain = 16;
};

// True for the filter names this chain decodes.
bool has_stream_codec(std::string_view filter_name);

// Runs the chain over `data`. Never fails: corrupt data gives what could be decoded.
std::vector<std::uint8_t> decode_filter_chain(std::vector<std::uint8_t> data,
                                              std::span<const FilterStep> steps,
                                              const FilterLimits& limits = {});

}  // namespace kordune
