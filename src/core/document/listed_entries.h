// Checking the entries of a cross-reference section that was found by what it is rather than by
// "startxref": which of them still place their object, and where.
//
// An entry is verified when the offset it gives holds the header of its own number and
// generation, or when one shift explains a run of entries: bytes inserted or removed before them
// moved them all alike, so that each of the run, moved by the same amount, holds its own header.
// A shift is verified on a run of two entries or more, never on one entry: one header of the
// same number somewhere proves nothing (an attached file holds its own objects 1, 2, 3...). And
// a run of headers that all stand in stream data is an attached file's, written alike, never
// the file's: a shifted run counts only when one of its headers stands outside them, when it
// goes on to the last entry, next to the section, which stands outside them, or when none of its
// objects has a header outside them anywhere. A damage that misleads where a stream ends (a cut
// attached file, a stray "endstream" far after it) may hide the objects after it; an attached
// file's copies stand beside the file's own objects, which the scan finds outside.
//
// An entry that neither holds its header nor moves with a run, between two entries placed (in
// the order of the offsets), places its object when exactly one header of its number stands
// between where those two do: bytes inserted both before and after it gave it a shift of its
// own, and the table's order still names the one header. Two such headers (an attached file's
// copy beside the object) place nothing.
//
// The entries are taken in the order of their offsets, as the objects stand in the file; each
// entry is checked against its offset and the shift of the run before it. One that holds
// neither starts a new run: of a few headers of its number after the last object placed, the
// one whose shift explains the longest run (an attached file written alike may hold copies that
// line up for a while), a tie going to the later one. Each entry starts at most one search, and
// each run is walked once per header tried, so the work is in proportion to the entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/document/object_header_scan.h"

namespace kordune {

// An entry of a section that places an object directly: its number, generation and offset.
struct ListedEntry {
  std::uint32_t objid = 0;
  std::uint32_t genno = 0;
  std::size_t offset = 0;
};

// Where the headers of each object number start, in file order: those in stream data too, since
// a damage that misleads where a stream ends must not hide an object its entry places.
class HeaderPositions {
 public:
  struct Position {
    std::size_t start = 0;
    bool outside = false;  // outside every stream's data, as far as the scan tells
  };
  // `every`: each header found; `outside`: those of them outside stream data. Both ascending.
  HeaderPositions(std::span<const ObjectHeader> every, std::span<const ObjectHeader> outside);
  // The first `count` headers of `objid` starting after `pos`, in file order.
  std::span<const Position> after(std::uint32_t objid, std::size_t pos, std::size_t count) const;
  // Whether a header of `objid` starts at `start` outside stream data.
  bool outside(std::uint32_t objid, std::size_t start) const;
  // Whether some header of `objid` starts outside stream data.
  bool stands_outside(std::uint32_t objid) const;

 private:
  // (object number, start), sorted: each number's starts are one ascending slice.
  std::vector<std::pair<std::uint32_t, std::size_t>> sorted_;
  std::vector<Position> positions_;  // of sorted_, in the same order
  std::vector<std::uint32_t> outside_ids_;  // numbers with a header outside, ascending
};

// How many headers of an entry's number are tried as the start of a new shift: an attached
// file, or one inside it, may hold its own object of that number before the host's.
inline constexpr std::size_t kShiftCandidates = 8;

// Whether the header of `objid`, generation `genno`, starts at `pos`.
using HeaderCheck = std::function<bool(std::size_t pos, std::uint32_t objid, std::uint32_t genno)>;

// For each of `entries` (any order), where its object stands when the entry is verified.
std::vector<std::optional<std::size_t>> verify_entries(std::span<const ListedEntry> entries,
                                                       const HeaderPositions& positions,
                                                       const HeaderCheck& holds);

}  // namespace kordune
