#include "core/document/listed_entries.h"

#include <algorithm>
#include <numeric>

namespace kordune {

HeaderPositions::HeaderPositions(std::span<const ObjectHeader> headers) {
  sorted_.reserve(headers.size());
  for (const ObjectHeader& header : headers) sorted_.emplace_back(header.objid, header.start);
  std::sort(sorted_.begin(), sorted_.end());
  starts_.reserve(sorted_.size());
  for (const auto& [objid, start] : sorted_) starts_.push_back(start);
}

std::span<const std::size_t> HeaderPositions::after(std::uint32_t objid, std::size_t pos,
                                                    std::size_t count) const {
  const auto first = std::upper_bound(sorted_.begin(), sorted_.end(), std::make_pair(objid, pos));
  const auto end = std::upper_bound(first, sorted_.end(), std::make_pair(objid, SIZE_MAX));
  const auto from = static_cast<std::size_t>(first - sorted_.begin());
  const auto size = static_cast<std::size_t>(end - first);
  return std::span<const std::size_t>(starts_).subspan(from, std::min(size, count));
}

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
  // How many entries from the k-th on hold their headers moved by `shift`.
  const auto run_length = [&](std::size_t k, std::ptrdiff_t shift) {
    std::size_t length = 0;
    while (k + length < order.size() && moved(entries[order[k + length]], shift)) ++length;
    return length;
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
    // copies of them that line up for a while; the objects themselves stand after it, so a tie
    // goes to the later header.
    std::size_t best = 0;
    std::ptrdiff_t best_shift = 0;
    for (std::size_t start : positions.after(entry.objid, last.value_or(0), kShiftCandidates)) {
      const auto candidate =
          static_cast<std::ptrdiff_t>(start) - static_cast<std::ptrdiff_t>(entry.offset);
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
  return placed;
}

}  // namespace kordune
