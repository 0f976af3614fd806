// DocumentLimits: every bound the document layer puts on work driven by file contents, in one
// place. A document keeps the limits it was opened with; fuzz builds pass lower values.
#pragma once

#include <cstddef>

#include "core/codec/output_limit.h"

namespace kordune {

struct DocumentLimits {
  // Decoded bytes of one stream (decompression bombs stop there).
  std::size_t max_decoded_stream_bytes = kDefaultMaxDecodedBytes;
  // Filters applied to one stream.
  std::size_t max_filter_chain = 16;
  // Object lookups nested inside one another on one thread (an indirect /Length whose stream
  // has an indirect /Length, and so on). Deeper lookups fail.
  std::size_t max_resolve_depth = 64;
  // Bytes the object streams being read may hold together (what has been decoded of them);
  // the least recently used goes first beyond it.
  std::size_t object_stream_cache_bytes = std::size_t{64} << 20;
};

}  // namespace kordune
