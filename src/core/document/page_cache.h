// PageCache: the least-recently-used cache of built pages of one document, keyed by page
// position. The document guards it with a PageCacheMutex held only around get and insert, so
// pages are always built outside the lock; a fork never leaves it locked in the child.
#pragma once

#include <cstddef>

#include "core/utils/fork_safe_mutex.h"
#include "core/utils/lru_cache.h"

namespace kordune {

struct PDFPage;

// Pages kept per document, whatever the document's object-caching switch says.
inline constexpr std::size_t kPageCacheCapacity = 64;

using PageCache = LruCache<std::size_t, PDFPage>;
using PageCacheMutex = ForkSafeMutex;

}  // namespace kordune
