// ObjectCache: the least-recently-used cache of resolved objects of one document, keyed by
// object number. The document guards it with an ObjectCacheMutex held only around get and
// insert, which a fork never leaves locked in the child.
#pragma once

#include <cstdint>

#include "core/model/object.h"
#include "core/utils/fork_safe_mutex.h"
#include "core/utils/lru_cache.h"

namespace kordune {

using ObjectCache = LruCache<std::uint32_t, PDFObject>;
using ObjectCacheMutex = ForkSafeMutex;

}  // namespace kordune
