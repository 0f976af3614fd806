#include "core/document/listed_entries.h"

#include <algorithm>
#include <numeric>

namespace kordune {

HeaderPositions::HeaderPositions(std::span<const ObjectHeader> every,
                                 std::span<const ObjectHeader> outside) {
  std::vector<std::pair<std::pair<std::uint32_t, std::size_t>, bool>> all;
  all.reserve(every.size());
  std::size_t k = 0;
  for (const ObjectHeader& header : every) {
    while (k < outside.size() && outside[k].start < header.start) ++k;
    const bool out = k < outside.size() && outside[k].start == header.start;
    all.push_back({{header.objid, header.start}, out});
  }
  std::sort(all.begin(), all.end());
  sorted_.reserve(all.size());
  positions_.reserve(all.size());
  for (const auto& [key, out] : all) {
    sorted_.push_back(key);
    positions_.push_back({key.second, out});
    if (out && (outside_ids_.empty() || outside_ids_.back() != key.first)) {
      outside_ids_.push_back(key.first);
    }
  }
}

std::span<const HeaderPositions::Position> HeaderPositions::after(std::uint32_t objid,
                                                                  std::size_t pos,
                                                                  std::size_t count) const {
  const auto first = std::upper_bound(sorted_.begin(), sorted_.end(), std::make_pair(objid, pos));
  const auto end = std::upper_bound(first, sorted_.end(), std::make_pair(objid, SIZE_MAX));
  const auto from = static_cast<std::size_t>(first - sorted_.begin());
  const auto size = static_cast<std::size_t>(end - first);
  return std::span<const Position>(positions_).subspan(from, std::min(size, count));
}

bool HeaderPositions::outside(std::uint32_t objid, std::size_t start) const {
  const auto it = std::lower_bound(sorted_.begin(), sorted_.end(), std::make_pair(objid, start));
  return it != sorted_.end() && *it == std::make_pair(objid, start) &&
         positions_[static_cast<std::size_t>(it - sorted_.begin())].outside;
}

bool HeaderPositions::stands_outside(std::uint32_t objid) const {
  return std::binary_search(outside_ids_.begin(), outside_ids_.end(), objid);
}

namespace {

// Places each entry left unplaced between two placed ones (`order`: the entries by offset) at
// the one header of its number standing between where those two stand.
void place_between_neighbours(std::span<const ListedEntry> entries,
                              std::span<const std::size_t> order, const HeaderPositions& positions,
                              std::vector<std::optional<std::size_t>>& placed) {
  // The nearest placed position after each entry, in the order of the offsets.
  std::vector<std::optional<std::size_t>> next(order.size());
  for (std::size_t k = order.size(); k-- > 1;) {
    next[k - 1] = placed[order[k]] ? placed[order[k]] : next[k];
  }
  std::optional<std::size_t> before;
  for (std::size_t k = 0; k < order.size(); ++k) {
    std::optional<std::size_t>& at = placed[order[k]];
    if (!at && before && next[k] && *before < *next[k]) {
      const std::span<const HeaderPositions::Position> found =
          positions.after(entries[order[k]].objid, *before, 2);
      const auto within = [&](std::size_t i) {
        return i < found.size() && found[i].start < *next[k];
      };
      if (within(0) && !within(1)) at = found[0].start;
      continue;  // one placed so is no neighbour: its place was not checked by a run
    }
    if (at) before = at;
  }
}

}  // namespace

std::vector<std::optional<std::size_t>> verify_entries(std::span<const ListedEntry> entries,
                                                       const HeaderPositions& positions,
                                                       const HeaderCheck& holds) {
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return entries[a].offset < entries[b].offset;
  });
  std::vector<std::optional<std::size_t>> placed(entries.size());
  // The entry moved by `shift`, when its header stands there.
  const auto moved = [&](const ListedEntry& entry, std::ptrdiff_t shift) -> std::optional<std::size_t> {
    if (shift < 0 && static_cast<std::size_t>(-shift) > entry.offset) return std::nullopt;
    const std::size_t pos = entry.offset + static_cast<std::size_t>(shift);
    if (shift > 0 && pos < entry.offset) return std::nullopt;
    if (!holds(pos, entry.objid, entry.genno)) return std::nullopt;
    return pos;
  };
  // How many entries from the k-th on hold their headers moved by `shift`, when one of those
  // headers stands outside stream data, the run goes on to the last entry (the section stands
  // outside them, after its objects), or the file shows none of its objects outside them (a
  // damage misled where a stream ends, hiding them); else 0.
  const auto run_length = [&](std::size_t k, std::ptrdiff_t shift) {
    std::size_t length = 0;
    bool outside = false;
    bool hidden = true;
    for (; k + length < order.size(); ++length) {
      const ListedEntry& entry = entries[order[k + length]];
      const std::optional<std::size_t> at = moved(entry, shift);
      if (!at) break;
      outside = outside || positions.outside(entry.objid, *at);
      hidden = hidden && !positions.stands_outside(entry.objid);
    }
    return outside || hidden || k + length == order.size() ? length : 0;
  };
  // The shift of the run the last entries belong to, once two entries verified it.
  std::ptrdiff_t shift = 0;
  // Objects stand after the last one placed: a new run's first header is looked for past it.
  std::optional<std::size_t> last;
  const auto place = [&](std::size_t k, std::size_t at) {
    placed[order[k]] = at;
    last = std::max(last.value_or(0), at);
  };
  for (std::size_t k = 0; k < order.size();) {
    const ListedEntry& entry = entries[order[k]];
    std::optional<std::size_t> at = moved(entry, 0);
    if (!at && shift != 0) at = moved(entry, shift);
    if (at) {
      place(k++, *at);
      continue;
    }
    // A new run: of the headers of the entry's number, the one whose shift explains the longest
    // run of entries from this one on. An attached file inserted before the objects may hold
    // copies of them that line up for a while; the objects stand past it, so a tie goes to the
    // later header.
    std::size_t best = 0;
    std::ptrdiff_t best_shift = 0;
    for (const HeaderPositions::Position& header :
         positions.after(entry.objid, last.value_or(0), kShiftCandidates)) {
      const auto candidate =
          static_cast<std::ptrdiff_t>(header.start) - static_cast<std::ptrdiff_t>(entry.offset);
      if (candidate == 0) continue;
      const std::size_t length = run_length(k, candidate);
      if (length >= 2 && length >= best) {
        best = length;
        best_shift = candidate;
      }
    }
    if (best == 0) {
      ++k;
      continue;
    }
    shift = best_shift;
    for (const std::size_t end = k + best; k < end; ++k) {
      place(k, entries[order[k]].offset + static_cast<std::size_t>(shift));
    }
  }
  place_between_neighbours(entries, order, positions, placed);
  return placed;
}

}  // namespace kordune
