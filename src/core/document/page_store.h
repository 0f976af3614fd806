// PageStore: what a document keeps about its pages: the page index, built once on first use
// under a one-time guard and read without locking afterwards, and the cache of built pages
// behind its own mutex. The document's page operations (page_store.cpp) are its only users.
#pragma once

#include <memory>
#include <mutex>

#include "core/document/page_cache.h"

namespace kordune {

class PageIndex;

struct PageStore {
  PageStore();
  ~PageStore();
  PageStore(const PageStore&) = delete;
  PageStore& operator=(const PageStore&) = delete;

  std::once_flag index_once;
  std::unique_ptr<const PageIndex> index;

  PageCacheMutex cache_mutex;
  PageCache cache{kPageCacheCapacity};
};

}  // namespace kordune
