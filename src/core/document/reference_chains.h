// ReferenceChains: for every object that is a bare reference to another ("10 0 obj 11 0 R
// endobj"), what the chain of references it starts ends in: a value, an object the file does not
// hold, or the object at which the chain comes back to itself. A document walks each chain once:
// every link learns the end, so a chain named by many referrers, or reached again half-way
// through, is not walked again. The object cache holds a bounded number of objects (none when
// caching is off); this holds every link walked, however long the chain.
//
// Shared by the document's threads: guarded by a mutex of the document's (borrowed), held only
// to look up or store, never while an object is read.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>

#include "core/model/object.h"
#include "core/result.h"
#include "core/utils/fork_safe_mutex.h"

namespace kordune {

class ReferenceChains {
 public:
  using SharedObject = std::shared_ptr<const PDFObject>;

  struct End {
    enum class Kind : std::uint8_t { Value, Missing, Loop };
    Kind kind = Kind::Value;
    // Missing: the object not found; Loop: the first object the walk reached twice.
    std::uint32_t objid = 0;
    SharedObject value;  // Value only

    static End of_value(SharedObject value) { return {Kind::Value, 0, std::move(value)}; }
    static End missing(std::uint32_t objid) { return {Kind::Missing, objid, nullptr}; }
    static End loop(std::uint32_t objid) { return {Kind::Loop, objid, nullptr}; }
    // The value, or the error resolving any link of the chain gives.
    Result<SharedObject> result() const;
  };

  // `mutex` must outlive this.
  explicit ReferenceChains(ForkSafeMutex& mutex) : mutex_(mutex) {}
  ReferenceChains(const ReferenceChains&) = delete;
  ReferenceChains& operator=(const ReferenceChains&) = delete;

  // What the chain through `objid` ends in, once a walk has passed that object.
  std::optional<End> find(std::uint32_t objid) const {
    // Files without such chains never take the lock.
    if (!any_.load(std::memory_order_acquire)) return std::nullopt;
    return find_locked(objid);
  }
  // Each of `links` (one walk, in order) learns `end`, and the end of the first link is returned.
  // A link at or after a loop's first object lies on the loop: a walk from it meets itself
  // first. When another thread's walk of the same chain stored its end first, its value is kept
  // for every link, so that every caller gets one shared value.
  End store(std::span<const std::uint32_t> links, End end);
  // Forgets every chain (what a lookup gives has changed).
  void clear();

 private:
  std::optional<End> find_locked(std::uint32_t objid) const;

  ForkSafeMutex& mutex_;
  std::unordered_map<std::uint32_t, End> ends_;
  std::atomic<bool> any_{false};
};

}  // namespace kordune
