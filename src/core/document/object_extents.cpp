/*
 * Finds where an object's bytes end: at the next offset that is a section's position or holds a
 * header a section promises there, else at the end of the file. Section positions are collected
 * first and then merged with the index's offsets into one sorted array, whose parallel state
 * remembers checks, ends and skips. Headers are checked lazily from const lookups; relaxed atomics
 * suffice, since a racing thread at worst repeats work.
 */
#include "core/document/object_extents.h"

#include <algorithm>
#include <tuple>

#include "core/document/object_header_scan.h"
#include "core/document/xref_index.h"

namespace kordune {
void ObjectExtents::add_section_start(std::size_t at) { chain_starts_.insert(at); }

void ObjectExtents::add_section_entries(const XRefIndex& index) {
  index_ = &index;
  const std::vector<std::size_t>& offsets = index.section_offsets();
  starts_.clear();
  starts_.reserve(offsets.size() + chain_starts_.size());
  // Both inputs must be ascending. An offset present in both is kept once: 20, 50 merged with 50
  // gives 20, 50.
  std::set_union(offsets.begin(), offsets.end(), chain_starts_.begin(), chain_starts_.end(),
                 std::back_inserter(starts_));
  state_ = std::make_unique<Start[]>(starts_.size());
  // A section's position counts as a start without a header check, as a table there has no object
  // header to match.
  for (std::size_t at : chain_starts_) {
    auto it = std::lower_bound(starts_.begin(), starts_.end(), at);
    state_[it - starts_.begin()].check.store(kStart, std::memory_order_relaxed);
  }
}

bool ObjectExtents::is_start(std::size_t i) const {
  std::uint8_t check = state_[i].check.load(std::memory_order_relaxed);
  if (check == kUnchecked) {
    // The header there must be one a section gives for that very offset.
    bool promised = false;
    std::size_t examined = 0;
    auto header = read_object_header(file_, starts_[i], white_space_, &examined);
    count(examined);
    // The range test precedes the narrowing cast, which could otherwise turn an oversized number
    // into a matching one.
    if (header && fits_object_number(header->objid) && fits_object_number(header->genno)) {
      const std::vector<Promise>& promises = promises_sorted();
      promised = std::binary_search(
          promises.begin(), promises.end(),
          Promise{starts_[i], static_cast<std::uint32_t>(header->objid),
                  static_cast<std::uint64_t>(header->genno)});
    }
    check = promised ? kStart : kNoStart;
    state_[i].check.store(check, std::memory_order_relaxed);
  }
  return check == kStart;
}

const std::vector<ObjectExtents::Promise>& ObjectExtents::promises_sorted() const {
  // Made when the first offset is checked, which sound files seldom need.
  std::call_once(promises_once_, [this] {
    for (std::uint32_t objid : index_->object_numbers()) {
      for (const XRefIndex::Entry& entry : index_->find(objid)) {
        // An entry inside an object stream has no file offset of its own to check.
        if (!entry.fallback && !entry.entry.in_stream) {
          promises_.push_back({entry.entry.offset, objid, entry.entry.genno});
        }
      }
    }
    std::sort(promises_.begin(), promises_.end());
  });
  return promises_;
}

std::size_t ObjectExtents::next_start_index(std::size_t pos) const {
  const auto first = static_cast<std::size_t>(
      std::upper_bound(starts_.begin(), starts_.end(), pos) - starts_.begin());
  // Each offset that holds no promised header is walked over once: its skip then leads past the
  // run of such offsets it belongs to.
  std::size_t at = first;
  std::size_t steps = 0;
  while (at < starts_.size() && !is_start(at)) {
    at = std::max(at + 1, state_[at].skip.load(std::memory_order_relaxed));
    ++steps;
  }
  count(steps);  // the offsets walked over, a byte each
  // Points the offsets walked over at the result. If 3 to 6 fail and 7 is a start, a walk from 3
  // stores 7 for 3, 4 and 5; 6 reaches it by the plain step.
  for (std::size_t k = first; k < at;) {
    const std::size_t next = std::max(k + 1, state_[k].skip.load(std::memory_order_relaxed));
    if (next < at) state_[k].skip.store(at, std::memory_order_relaxed);
    k = next;
  }
  return at;
}

std::size_t ObjectExtents::section_object_end(std::size_t start) const {
  if (index_ == nullptr) {
    auto next = chain_starts_.upper_bound(start);
    return next == chain_starts_.end() ? file_.size() : *next;
  }
  auto at = std::lower_bound(starts_.begin(), starts_.end(), start);
  const bool known = at != starts_.end() && *at == start;
  const auto slot = static_cast<std::size_t>(at - starts_.begin());
  // Every read of an object asks again: the walk over offsets that hold no promised header is
  // made once per start.
  if (known) {
    // Zero means not computed yet; a start absent from starts_ has no slot, so its walk is not
    // remembered.
    if (std::size_t end = state_[slot].end.load(std::memory_order_relaxed); end != 0) return end;
  }
  const std::size_t next = next_start_index(start);
  const std::size_t end = next < starts_.size() ? starts_[next] : file_.size();
  if (known) state_[slot].end.store(end, std::memory_order_relaxed);
  return end;
}

ObjectExtents::Bound ObjectExtents::next_offset_after(std::size_t start) const {
  if (index_ == nullptr) return {section_object_end(start), true};
  const auto next = static_cast<std::size_t>(
      std::upper_bound(starts_.begin(), starts_.end(), start) - starts_.begin());
  if (next == starts_.size()) return {file_.size(), true};
  // Reads the remembered check without making one, so an unchecked offset and a failed one both
  // give false.
  return {starts_[next], state_[next].check.load(std::memory_order_relaxed) == kStart};
}

}  // namespace kordune
