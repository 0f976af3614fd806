#include "core/codec/flate.h"

#include <zlib.h>

#include <algorithm>

namespace kordune {
namespace {

// zlib's z_stream with its lifetime tied to the scope.
class Inflater {
 public:
  Inflater() { ok_ = inflateInit(&stream_) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  bool ok() const { return ok_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

}  // namespace

// Corrupt data is salvaged in the same pass: zlib writes every byte it decodes before it meets a
// fault into the output buffer, so the output so far is exactly what a byte-by-byte replay would
// recover, without the cost of feeding the inflater one byte at a time.
FlateResult flate_decode(std::span<const std::uint8_t> data, std::size_t max_output) {
  FlateResult result;
  Inflater inflater;
  if (!inflater.ok()) {
    result.corrupt = true;
    return result;
  }
  z_stream& zs = inflater.stream();
  std::vector<std::uint8_t>& out = result.bytes;
  out.reserve(std::min(max_output, std::max<std::size_t>(data.size() * 4, 1024)));
  std::size_t pos = 0;
  for (;;) {
    if (zs.avail_in == 0) {
      std::size_t chunk = std::min(kInflateInputChunk, data.size() - pos);
      // zlib takes a non-const pointer but never writes through next_in.
      zs.next_in = const_cast<Bytef*>(data.data() + pos);
      zs.avail_in = static_cast<uInt>(chunk);
      pos += chunk;
    }
    std::size_t room = max_output - out.size();
    if (room == 0) {
      result.truncated = true;
      break;
    }
    std::size_t before = out.size();
    std::size_t space = std::min(kInflateOutputChunk, room);
    out.resize(before + space);
    zs.next_out = out.data() + before;
    zs.avail_out = static_cast<uInt>(space);
    int rc = inflate(&zs, Z_NO_FLUSH);
    out.resize(before + (space - zs.avail_out));
    if (rc == Z_STREAM_END) break;
    if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
      result.corrupt = true;
      break;
    }
    // No progress possible: the data ended before the end of the deflate stream.
    if (out.size() == before && zs.avail_in == 0 && pos >= data.size()) break;
  }
  return result;
}

}  // namespace kordune
