// ObjectCache: the least-recently-used cache of resolved objects of one document, keyed by
// object number. The document guards it with a mutex held only around get and insert.
#pragma once

#include <cstdint>

#include "core/model/object.h"
#include "core/utils/lru_cache.h"

namespace kordune {

using ObjectCache = LruCache<std::uint32_t, PDFObject>;

}  // namespace kordune
