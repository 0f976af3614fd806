// ObjectStreamCache: the last few decoded object streams of a document, with their member
// offsets, so that reading every member of an object stream decodes it once rather than once
// per member. Bounded by entry count and total bytes; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kordune {

// An object stream's decoded bytes and its header: member i's object number and the absolute
// position of its value in `bytes`.
struct DecodedObjectStream {
  std::vector<std::uint8_t> bytes;
  std::vector<std::pair<std::uint32_t, std::size_t>> members;
};

class ObjectStreamCache {
 public:
  using Entry = std::shared_ptr<const DecodedObjectStream>;

  // Capacity 0 keeps nothing.
  ObjectStreamCache(std::size_t max_entries, std::size_t max_bytes)
      : max_entries_(max_entries), max_bytes_(max_bytes) {}

  Entry get(std::uint32_t stream_objid);
  void insert(std::uint32_t stream_objid, Entry entry);

 private:
  std::mutex mutex_;
  std::size_t max_entries_;
  std::size_t max_bytes_;
  std::size_t bytes_ = 0;
  std::list<std::pair<std::uint32_t, Entry>> entries_;  // front: least recently used
};

}  // namespace kordune
