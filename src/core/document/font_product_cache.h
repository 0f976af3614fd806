// FontProductCache: what a document's font streams give once inflated and parsed (a ToUnicode
// map, an embedded CMap, the Unicode map of a TrueType cmap table), whole fonts, and the loaded
// fonts of whole Font dictionaries, built once per document and shared read-only by every page,
// form and thread that uses them.
//
// Entries are keyed by kind and by the object number of the reference through which the stream
// (or the font dictionary, or the Font dictionary) was reached; the fonts of a Font dictionary
// written inside a resources dictionary are keyed by the resources' number. The font layer above the document owns the product
// types, so values are held type-erased; each kind always holds the same type. The products'
// bytes are bounded: past the capacity the least recently used entries leave.
//
// Concurrent first requests for one key build it once: the first caller builds, outside the
// lock, while the others wait for its product. In a forked child, a product that a thread of
// the parent was building has no builder: the child's first request builds it.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/utils/fork_safe_mutex.h"

namespace kordune {

class FontProductCache {
 public:
  enum class Kind : std::uint8_t {
    ToUnicode,
    EmbeddedCMap,
    TrueTypeCMap,
    Font,
    FontTable,      // the fonts of a Font dictionary, by its number
    ResourceFonts,  // the fonts of the Font dictionary inside a resources dictionary, by its number
  };
  static constexpr std::size_t kKinds = 6;
  static const char* kind_name(Kind kind);

  // The capacity a document opened with caching on gives its cache.
  static constexpr std::size_t kDefaultCapacityBytes = std::size_t{64} << 20;

  struct Product {
    // Null when the source gives nothing (a stream that does not decode, say); that is cached too.
    std::shared_ptr<const void> value;
    // The heap bytes the value holds, an estimate.
    std::size_t bytes = 0;
    // False: the value is handed to this caller only and not kept.
    bool cacheable = true;
  };
  using Builder = std::function<Product()>;

  struct Stats {
    std::array<std::size_t, kKinds> builds{};  // products built, per kind
    std::array<std::size_t, kKinds> hits{};    // requests answered from the cache, per kind
    std::size_t evictions = 0;
    std::size_t entries = 0;
    std::size_t bytes = 0;
  };

  // Capacity 0 keeps nothing: every request builds.
  explicit FontProductCache(std::size_t capacity_bytes) : capacity_(capacity_bytes) {}
  FontProductCache(const FontProductCache&) = delete;
  FontProductCache& operator=(const FontProductCache&) = delete;

  std::size_t capacity() const { return capacity_; }

  // The product stored under (kind, objid), made by `build` when there is none. `build` runs
  // without the cache's lock and may ask for products of other keys; an exception it throws
  // leaves nothing behind and reaches the caller.
  std::shared_ptr<const void> get_or_build(Kind kind, std::uint32_t objid, const Builder& build);

  Stats stats() const;

 private:
  using Key = std::uint64_t;
  struct Entry {
    std::shared_ptr<const void> value;
    std::size_t bytes = 0;
    bool ready = false;                // false while its first caller builds it
    std::uint64_t generation = 0;      // the fork generation its builder started in
    std::list<Key>::iterator recency;  // valid once ready
  };

  static Key key_of(Kind kind, std::uint32_t objid) {
    return (static_cast<Key>(kind) << 32) | objid;
  }
  std::shared_ptr<const void> build_and_store(Key key, Kind kind, const Builder& build);
  // The condition variable of this process; called with the lock held.
  std::condition_variable& built();
  void evict_over_capacity();

  const std::size_t capacity_;
  mutable ForkSafeMutex mutex_;
  // Waited on by the requests for products being built; remade in a forked child, where the
  // parent's waiters do not exist.
  std::condition_variable built_;
  std::uint64_t built_generation_ = fork_generation();
  std::unordered_map<Key, Entry> entries_;
  std::list<Key> recency_;  // ready entries, front: least recently used
  std::size_t bytes_ = 0;
  Stats stats_;
};

}  // namespace kordune
