#include "core/document/font_product_cache.h"

#include <new>
#include <utility>

namespace kordune {
namespace {

// What an entry costs beyond its product: the map and recency nodes.
constexpr std::size_t kEntryOverhead = 96;

}  // namespace

const char* FontProductCache::kind_name(Kind kind) {
  switch (kind) {
    case Kind::ToUnicode:
      return "tounicode";
    case Kind::EmbeddedCMap:
      return "embedded_cmap";
    case Kind::TrueTypeCMap:
      return "truetype_cmap";
    case Kind::Font:
      return "font";
    case Kind::FontTable:
      return "font_table";
    case Kind::ResourceFonts:
      return "resource_fonts";
  }
  return "unknown";
}

std::shared_ptr<const void> FontProductCache::get_or_build(Kind kind, std::uint32_t objid,
                                                           const Builder& build) {
  const Key key = key_of(kind, objid);
  std::unique_lock lock(mutex_.native());
  if (capacity_ > 0) {
    const std::uint64_t generation = fork_generation();
    for (;;) {
      auto it = entries_.find(key);
      if (it == entries_.end()) {
        entries_.emplace(key, Entry{.generation = generation});
        break;
      }
      if (it->second.ready) {
        ++stats_.hits[static_cast<std::size_t>(kind)];
        recency_.splice(recency_.end(), recency_, it->second.recency);
        return it->second.value;
      }
      if (it->second.generation != generation) {
        // Its builder was a thread of the parent process: build it here instead.
        it->second.generation = generation;
        break;
      }
      // Another thread is building this product: wait for it rather than build it twice.
      built().wait(lock);
    }
  }
  lock.unlock();
  return build_and_store(key, kind, build);
}

std::shared_ptr<const void> FontProductCache::build_and_store(Key key, Kind kind,
                                                              const Builder& build) {
  Product product;
  // The recency node is made here, before the lock is taken, so that storing cannot fail and
  // leave the entry unfinished for the threads waiting on it.
  std::list<Key> node;
  try {
    product = build();
    if (capacity_ > 0 && product.cacheable) node.push_back(key);
  } catch (...) {
    // Waiters find no entry and build for themselves.
    std::lock_guard lock(mutex_);
    if (capacity_ > 0) entries_.erase(key);
    built().notify_all();
    throw;
  }
  std::lock_guard lock(mutex_);
  ++stats_.builds[static_cast<std::size_t>(kind)];
  if (capacity_ == 0) return product.value;
  auto it = entries_.find(key);
  const std::size_t cost = product.bytes + kEntryOverhead;
  if (!product.cacheable || cost > capacity_) {
    entries_.erase(it);
  } else {
    Entry& entry = it->second;
    entry.value = product.value;
    entry.bytes = cost;
    entry.ready = true;
    entry.recency = node.begin();
    recency_.splice(recency_.end(), node);
    bytes_ += cost;
    evict_over_capacity();
  }
  built().notify_all();
  return product.value;
}

std::condition_variable& FontProductCache::built() {
  const std::uint64_t generation = fork_generation();
  if (built_generation_ != generation) {
    // Nobody in this process waits on the parent's variable, and its state names waiters that
    // do not exist here: it is replaced, not destroyed.
    new (&built_) std::condition_variable();
    built_generation_ = generation;
  }
  return built_;
}

void FontProductCache::evict_over_capacity() {
  while (bytes_ > capacity_ && !recency_.empty()) {
    auto it = entries_.find(recency_.front());
    bytes_ -= it->second.bytes;
    entries_.erase(it);
    recency_.pop_front();
    ++stats_.evictions;
  }
}

FontProductCache::Stats FontProductCache::stats() const {
  std::lock_guard lock(mutex_);
  Stats out = stats_;
  out.entries = recency_.size();
  out.bytes = bytes_;
  return out;
}

}  // namespace kordune
