/*
 * Answers which entries the sections hold for an object number, in two ways. XRefIndex packs all
 * entries into one array with a range per object, built once; ChainIndex grows a vector per object
 * as sections arrive. Both keep section order and lend spans into their own storage.
 */
#include "core/document/xref_index.h"

#include <algorithm>
#include <cstdint>

namespace kordune {

XRefIndex::XRefIndex(const std::vector<XRef>& sections) {
  // Two passes: count each object's entries, give each object its slice of entries_, then fill
  // the slices walking the sections in order, so that every slice keeps section order.
  std::size_t total = 0;
  for (const XRef& section : sections) {
    all_fallback_ = all_fallback_ && section.is_fallback;
    for (const auto& [objid, entry] : section.offsets) ++ranges_[objid].count;
    total += section.offsets.size();
  }
  std::size_t next = 0;
  // Running sum: counts 2, 1, 3 give starts 0, 2, 3. Each count restarts at zero because the next
  // pass uses it as the fill position, which brings it back to its full value.
  for (auto& [objid, range] : ranges_) {
    range.start = next;
    next += range.count;
    range.count = 0;
  }
  entries_.resize(total);
  for (const XRef& section : sections) {
    for (const auto& [objid, entry] : section.offsets) {
      Range& range = ranges_[objid];
      entries_[range.start + range.count++] = Entry{entry, section.is_fallback};
      // An in_stream entry's offset is an index, not a file position, so it stays out.
      if (!section.is_fallback && !entry.in_stream) offsets_.push_back(entry.offset);
    }
  }
  std::sort(offsets_.begin(), offsets_.end());
  offsets_.erase(std::unique(offsets_.begin(), offsets_.end()), offsets_.end());
}

std::span<const XRefIndex::Entry> XRefIndex::find(std::uint32_t objid) const {
  auto it = ranges_.find(objid);
  if (it == ranges_.end()) return {};
  return std::span<const Entry>(entries_).subspan(it->second.start, it->second.count);
}

std::vector<std::uint32_t> XRefIndex::object_numbers() const {
  std::vector<std::uint32_t> numbers;
  numbers.reserve(ranges_.size());
  for (const auto& [objid, range] : ranges_) numbers.push_back(objid);
  return numbers;
}

void ChainIndex::add(const XRef& section) {
  for (const auto& [objid, entry] : section.offsets) {
    // Growing this vector can move its entries, which invalidates spans lent earlier.
    entries_[objid].push_back(XRefIndex::Entry{entry, section.is_fallback});
  }
  // Counted even when the section has no entries.
  ++sections_;
}

std::span<const XRefIndex::Entry> ChainIndex::find(std::uint32_t objid) const {
  auto it = entries_.find(objid);
  if (it == entries_.end()) return {};
  return it->second;
}

}  // namespace kordune
