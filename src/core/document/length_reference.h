// Which header gives a stream's /Length when the /Length is a reference and no verified entry
// places the object: the scan (object_header_scan_build.cpp) and the search for where held files
// end (landed_streams.cpp) both read it here, so that they agree.
//
// The value is read from the first headers of that number after the data, the first whose value
// ends the data right before it (no other header between: the length written after its stream),
// or else from the last few before the stream. A header further on, an attached file's own object
// of that number or an update's, decides nothing for this stream.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <span>

namespace kordune {

// How many headers are looked at on each side of one stream. Each counts, also one passed over
// (it lies in stream data): a stream that none of them measures still ends at its own
// "endstream", found by its keywords.
inline constexpr std::size_t kLengthCandidates = 4;

// The first result of `lands(length)` that the headers give, in that order. `numbered` holds
// the headers of the named object (indexes, ascending by position); for a header k, `start_of(k)`
// is where it starts, `look(k)` is called once it is looked at, `value_of(k)` is its value when
// that is a positive integer, and `passed_over(k)` says it lies where a header before the
// stream counts for nothing. `first_header_from(pos)` is the first of all headers at or after
// `pos`, as the same kind of index. `data` is where the stream's data start.
template <typename StartOf, typename Look, typename ValueOf, typename PassedOver,
          typename FirstHeaderFrom, typename Lands>
auto length_by_reference(std::span<const std::size_t> numbered, std::size_t data,
                         StartOf start_of, Look look, ValueOf value_of, PassedOver passed_over,
                         FirstHeaderFrom first_header_from, Lands lands)
    -> decltype(lands(std::size_t{})) {
  const auto first_after =
      std::upper_bound(numbered.begin(), numbered.end(), data,
                       [&](std::size_t at, std::size_t k) { return at < start_of(k); });
  std::size_t looked_at = 0;
  for (auto k = first_after; k != numbered.end() && looked_at < kLengthCandidates;
       ++k, ++looked_at) {
    look(*k);
    const std::optional<std::size_t> length = value_of(*k);
    if (!length || *length > start_of(*k) - data || first_header_from(data + *length) != *k) {
      continue;
    }
    if (auto landing = lands(*length)) return landing;
  }
  looked_at = 0;
  for (auto k = std::make_reverse_iterator(first_after);
       k != numbered.rend() && looked_at < kLengthCandidates; ++k, ++looked_at) {
    look(*k);
    if (passed_over(*k)) continue;
    if (const std::optional<std::size_t> length = value_of(*k)) {
      if (auto landing = lands(*length)) return landing;
    }
  }
  return {};
}

}  // namespace kordune
