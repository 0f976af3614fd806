// ObjectStreamCache: the object streams of a document being read, each with what has been
// decoded of it so far (ObjectStreamReader), so that reading its members decodes it once, and
// only as far as they lie. Bounded by the bytes the readers hold together, least recently used
// first out; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/document/object_stream_reader.h"

namespace kordune {

class ObjectStreamCache {
 public:
  using Reader = std::shared_ptr<ObjectStreamReader>;

  // A bound of 0 keeps nothing.
  explicit ObjectStreamCache(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  // The reader of object stream `stream_objid`, or null.
  Reader get(std::uint32_t stream_objid);
  // Stores `reader` unless another thread stored one for the stream meanwhile; returns the
  // stored one.
  Reader insert(std::uint32_t stream_objid, Reader reader);
  // Takes the reader's current size into account after it decoded more, dropping the least
  // recently used readers beyond the bound (readers in use live on with their users).
  void update(std::uint32_t stream_objid);
  // The bytes the cached readers hold together.
  std::size_t bytes();

 private:
  struct Entry {
    std::uint32_t stream_objid;
    Reader reader;
    std::size_t bytes;
  };
  void evict();

  std::mutex mutex_;
  std::size_t max_bytes_;
  std::size_t bytes_ = 0;
  std::list<Entry> entries_;  // front: least recently used
  std::unordered_map<std::uint32_t, std::list<Entry>::iterator> index_;
};

}  // namespace kordune
