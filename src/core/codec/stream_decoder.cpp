/*
 * Undoes the filters of a stream one after another, feeding the output of each step to the next.
 * Filter names are mapped to codecs in a single place, which both the support query and the chain
 * use, so the two cannot disagree. The size cap applies to each step's codec output, not to the
 * sum over the chain.
 */
#include "core/codec/stream_decoder.h"

#include <algorithm>

#include "core/codec/ascii85.h"
#include "core/codec/flate.h"
#include "core/codec/lzw.h"
#include "core/codec/predictor.h"
#include "core/codec/runlength.h"

namespace kordune {
namespace {

enum class Codec { None, Flate, Lzw, Ascii85, AsciiHex, RunLength };

Codec codec_for(std::string_view name) {
  if (name == "FlateDecode") return Codec::Flate;
  if (name == "LZWDecode") return Codec::Lzw;
  if (name == "ASCII85Decode") return Codec::Ascii85;
  if (name == "ASCIIHexDecode") return Codec::AsciiHex;
  if (name == "RunLengthDecode") return Codec::RunLength;
  return Codec::None;
}

// Only an integer 0 turns early widening off; a missing value, one of another type or any other
// number gives 1.
std::int32_t early_change(const Dict* parms) {
  const PDFObject* value = parms != nullptr ? parms->get("EarlyChange") : nullptr;
  const std::int64_t* number = value != nullptr ? value->int_if() : nullptr;
  return number != nullptr && *number == 0 ? 0 : 1;
}

// The codecs never fail; a failure of the result type would only mean "nothing decoded".
std::vector<std::uint8_t> value_or_empty(Result<std::vector<std::uint8_t>> r) {
  return r ? std::move(*r) : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> run_codec(Codec codec, const std::vector<std::uint8_t>& in,
                                    const Dict* parms, std::size_t cap) {
  switch (codec) {
    case Codec::Flate:
      return flate_decode(in, cap).bytes;
    case Codec::Lzw:
      return value_or_empty(lzwdecode_with_earlychange(in, early_change(parms), cap));
    case Codec::Ascii85:
      return value_or_empty(ascii85decode(in, cap));
    case Codec::AsciiHex: {
      std::vector<std::uint8_t> out = value_or_empty(asciihexdecode(in));
      // This codec is not given the cap, so its result is trimmed afterwards.
      if (out.size() > cap) out.resize(cap);
      return out;
    }
    case Codec::RunLength:
      return value_or_empty(rldecode(in, cap));
    case Codec::None:
      break;
  }
  return in;
}

}  // namespace

bool has_stream_codec(std::string_view filter_name) {
  return codec_for(filter_name) != Codec::None;
}

std::vector<std::uint8_t> decode_filter_chain(std::vector<std::uint8_t> data,
                                              std::span<const FilterStep> steps,
                                              const FilterLimits& limits) {
  // Steps past the limit are left out without an error, and the caller gets the data as the last
  // applied step left it.
  std::size_t count = std::min(steps.size(), limits.max_filter_chain);
  for (std::size_t i = 0; i < count; ++i) {
    Codec codec = codec_for(steps[i].name);
    if (codec == Codec::None) break;
    data = run_codec(codec, data, steps[i].parms, limits.max_decoded_bytes);
    // Has to run before the next codec, whose input is the data as it was before this step's
    // differencing.
    if (steps[i].parms != nullptr) data = apply_predictor(std::move(data), *steps[i].parms);
  }
  return data;
}

}  // namespace kordune
