// ObjectExtents: where the bytes of each object of a file end. An object starts at its header and
// ends where the next known object starts, or at the end of the file; nothing read for it (its
// value, its stream data, the members of an object stream) reaches past that end, so a value that
// never closes or a stream without "endstream" costs its own bytes, never the rest of the file.
//
// The known starts of an object the cross-reference sections place are the sections' own
// positions and the offsets they give that hold the header they promise (checked when first
// needed, each once); those of an object the header scan found are the headers the scan found
// outside stream data (ObjectHeaderScan::next_start_after and object_end). While the chain is
// read, the sections read so far are known starts too: a trailer dictionary, read as syntax,
// never runs into one (load_traditional_xref in xref_reader.h).
//
// A read need not wait for the check: the next offset the sections give is where the object
// ends unless it holds no promised header (damage), so a read within it that ends before it
// stands; only one that runs up to it needs the object's checked end (next_offset_after).
//
// Filled while a document is opened, then read by any number of threads: the checks of offsets
// are remembered in atomics.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <tuple>
#include <vector>

#include "core/document/white_space_runs.h"

namespace kordune {

class ObjectHeaderScan;
class XRefIndex;

class ObjectExtents {
 public:
  explicit ObjectExtents(std::span<const std::uint8_t> file) : file_(file) {}
  ObjectExtents(const ObjectExtents&) = delete;
  ObjectExtents& operator=(const ObjectExtents&) = delete;

  // Opening, while the chain of sections is read: a section starts at `at`.
  void add_section_start(std::size_t at);
  // Opening, once the chain is read: the offsets of `index`'s sections (those of the header scan
  // left out) of objects stored directly. `index` must outlive this object.
  void add_section_entries(const XRefIndex& index);

  // Whether add_section_entries was called: the chain is read.
  bool sections_indexed() const { return index_ != nullptr; }
  // Where the object the sections place at `start` ends.
  std::size_t section_object_end(std::size_t start) const;
  // The first offset after `start` that the sections give (the end of the file when there is
  // none), and whether it is known to be the object's end (section_object_end): the end of the
  // file, a section's position or an offset already checked.
  struct Bound {
    std::size_t end;
    bool known;
  };
  Bound next_offset_after(std::size_t start) const;
  // Every read of the file's bytes made for the document (parsing a value, searching for a
  // keyword, skipping blanks, checking a header) adds the bytes it spans, once per read; the
  // total bounds the work done on the file, whatever its shape.
  // A load and a store, not a locked add: reads of one document on several threads may lose a
  // few counts, which only tests (single-threaded) read; sound files' reads pay next to nothing.
  void count(std::size_t bytes) const {
    touched_.store(touched_.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
  }
  std::size_t bytes_touched() const { return touched_.load(std::memory_order_relaxed); }
  // What the file's long runs of blanks, comments and zeros have shown, for every read of an
  // object header or of the white space before "endstream".
  const WhiteSpaceRuns& white_space() const { return white_space_; }

 private:
  enum Check : std::uint8_t { kUnchecked, kStart, kNoStart };
  // The index of the first known start after `pos` among starts_, or starts_.size().
  std::size_t next_start_index(std::size_t pos) const;
  bool is_start(std::size_t i) const;
  // What a section other than the fallback one promises at an offset: object and generation.
  struct Promise {
    std::size_t offset;
    std::uint32_t objid;
    std::uint64_t genno;
    friend bool operator<(const Promise& a, const Promise& b) {
      return std::tie(a.offset, a.objid, a.genno) < std::tie(b.offset, b.objid, b.genno);
    }
  };
  const std::vector<Promise>& promises_sorted() const;

  std::span<const std::uint8_t> file_;
  const XRefIndex* index_ = nullptr;
  // While the chain is read: the sections' positions.
  std::set<std::size_t> chain_starts_;
  // Once it is read: every offset, ascending, with its check and, once asked for, the end of
  // the object starting there (0 until then).
  struct Start {
    std::atomic<std::uint8_t> check{kUnchecked};
    std::atomic<std::size_t> end{0};
    // Once the offset is known to hold no promised header: an index at or before the next one
    // that may hold one (0 until then).
    std::atomic<std::size_t> skip{0};
  };
  std::vector<std::size_t> starts_;
  std::unique_ptr<Start[]> state_;
  mutable std::once_flag promises_once_;
  mutable std::vector<Promise> promises_;
  mutable std::atomic<std::size_t> touched_{0};
  WhiteSpaceRuns white_space_;
};

}  // namespace kordune
