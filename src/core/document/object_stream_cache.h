// ObjectStreamCache: the object streams of a document being read, each with what has been
// decoded of it so far (ObjectStreamReader), so that reading its members decodes it once, and
// only as far as they lie. Bounded by the bytes the readers hold together, least recently used
// first out; thread-safe. In a forked child, a reader that a thread of the parent was reading
// is dropped, and the stream read anew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/document/object_stream_reader.h"
#include "core/utils/fork_safe_mutex.h"

namespace kordune {

class ObjectStreamCache {
 public:
  using Reader = std::shared_ptr<ObjectStreamReader>;

  // A bound of 0 keeps nothing.
  explicit ObjectStreamCache(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  // The reader of object stream `stream_objid`, or null (also for a reader no longer usable).
  Reader get(std::uint32_t stream_objid);
  // Stores `reader` unless another thread stored one for the stream meanwhile; returns the
  // stored one.
  Reader insert(std::uint32_t stream_objid, Reader reader);
  // Takes the reader's current size into account after it decoded more, dropping the least
  // recently used readers beyond the bound (readers in use live on with their users).
  void update(std::uint32_t stream_objid);
  // The bytes the cached readers hold together.
  std::size_t bytes();

  // Lets tests hold the lock (defined by them only).
  friend struct DocumentLocksForTests;

 private:
  struct Entry {
    std::uint32_t stream_objid;
    Reader reader;
    std::size_t bytes;
  };
  // Readers leaving the cache, destroyed once the lock is given back: a reader owns a
  // ForkSafeMutex, which is never destroyed under another one.
  using Dropped = std::vector<Reader>;
  void evict(Dropped& dropped);
  void erase(std::unordered_map<std::uint32_t, std::list<Entry>::iterator>::iterator it,
             Dropped& dropped);

  ForkSafeMutex mutex_;
  std::size_t max_bytes_;
  std::size_t bytes_ = 0;
  std::list<Entry> entries_;  // front: least recently used
  std::unordered_map<std::uint32_t, std::list<Entry>::iterator> index_;
};

}  // namespace kordune
