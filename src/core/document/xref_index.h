// XRefIndex: every cross-reference section of a document merged, once, into one table: for each
// object number, the entries the sections hold for it, in section order, each with its section's
// fallback flag. A lookup goes straight to an object's entries, so it costs the same whatever
// the number of sections (a file of a hundred thousand incremental updates included), and still
// moves on to the next entry when one cannot be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/document/xref.h"

namespace kordune {

class XRefIndex {
 public:
  struct Entry {
    XRefEntry entry;
    // The entry comes from the section rebuilt by the whole-file scan.
    bool fallback = false;
  };

  XRefIndex() = default;
  explicit XRefIndex(const std::vector<XRef>& sections);

  // The object's entries in section order; empty when no section describes it. Borrowed from
  // the index.
  std::span<const Entry> find(std::uint32_t objid) const;
  // Every object number some section describes, in no particular order.
  std::vector<std::uint32_t> object_numbers() const;
  // True when every section came from the fallback scan (also when there is none).
  bool all_fallback() const { return all_fallback_; }
  // Every offset at which a section other than the fallback one places an object stored
  // directly, ascending, each once.
  const std::vector<std::size_t>& section_offsets() const { return offsets_; }

 private:
  struct Range {
    std::size_t start = 0;
    std::size_t count = 0;
  };

  std::vector<Entry> entries_;  // grouped by object number
  std::unordered_map<std::uint32_t, Range> ranges_;
  std::vector<std::size_t> offsets_;  // of section_offsets
  bool all_fallback_ = true;
};

// The sections of a cross-reference chain while it is read, merged as they are added: a lookup
// made meanwhile (an indirect /Length) goes straight to the object's entries, instead of asking
// every section read so far. Dropped once the chain is read and merged into an XRefIndex.
class ChainIndex {
 public:
  void add(const XRef& section);
  // The object's entries in section order. Borrowed: valid until the next add.
  std::span<const XRefIndex::Entry> find(std::uint32_t objid) const;
  // How many sections were added.
  std::size_t sections() const { return sections_; }

 private:
  std::unordered_map<std::uint32_t, std::vector<XRefIndex::Entry>> entries_;
  std::size_t sections_ = 0;
};

}  // namespace kordune
