#include "core/document/held_file_ends.h"

#include <algorithm>

#include "core/document/file_keywords.h"

namespace kordune {

LevelDrops::LevelDrops(std::span<const std::size_t> opening, std::span<const std::size_t> closing) {
  const std::size_t count = opening.size() + closing.size();
  positions_.reserve(count);
  // What is open before each gap, counted from the start: a keyword closes what was open at a
  // gap when the count falls below the gap's.
  std::vector<std::ptrdiff_t> level(count + 1, 0);
  for (std::size_t o = 0, c = 0; o < opening.size() || c < closing.size();) {
    const bool opens = c == closing.size() || (o < opening.size() && opening[o] < closing[c]);
    positions_.push_back(opens ? opening[o++] : closing[c++]);
    level[positions_.size()] = level[positions_.size() - 1] + (opens ? 1 : -1);
  }
  // The nearest gap to the right on a lower level, with a stack of the gaps still waiting for
  // one: each gap is pushed and popped once.
  drop_.assign(count + 1, kNone);
  std::vector<std::size_t> lower;
  for (std::size_t g = count + 1; g-- > 0;) {
    while (!lower.empty() && level[lower.back()] >= level[g]) lower.pop_back();
    if (!lower.empty()) drop_[g] = lower.back() - 1;
    lower.push_back(g);
  }
}

std::optional<std::size_t> LevelDrops::drop_after(std::size_t pos) const {
  if (drop_.empty()) return std::nullopt;  // made by the default constructor
  const auto gap = static_cast<std::size_t>(
      std::upper_bound(positions_.begin(), positions_.end(), pos) - positions_.begin());
  if (drop_[gap] == kNone) return std::nullopt;
  return positions_[drop_[gap]];
}

namespace {

// Those of `positions` (ascending) that no interval of `landed` (ascending by start) holds.
template <typename T, typename At>
std::vector<T> outside(std::span<const T> positions,
                       std::span<const std::pair<std::size_t, std::size_t>> landed, At at) {
  std::vector<T> kept;
  kept.reserve(positions.size());
  std::size_t next = 0;
  std::size_t covered = 0;  // the end of the intervals that start at or before the position
  for (const T& item : positions) {
    for (; next < landed.size() && landed[next].first <= at(item); ++next) {
      covered = std::max(covered, landed[next].second);
    }
    if (at(item) >= covered) kept.push_back(item);
  }
  return kept;
}

}  // namespace

HeldFileEnds::HeldFileEnds(const Keywords& keywords) {
  // A stream whose data show an "endstream" of their own before the one its /Length lands on
  // may have ended at the first: its keywords count as any stream's.
  std::vector<std::pair<std::size_t, std::size_t>> landed;
  for (const auto& [opener, end] : keywords.landed) {
    const auto first = std::upper_bound(keywords.endstreams.begin(), keywords.endstreams.end(), opener);
    if (first != keywords.endstreams.end() && *first + file_keywords::kEndstream.size() >= end) {
      landed.emplace_back(opener, end);
    }
  }
  const std::span<const std::pair<std::size_t, std::size_t>> skipped = landed;
  const auto self = [](std::size_t at) { return at; };
  endstreams_ = outside(keywords.endstreams, skipped, self);
  streams_ = LevelDrops(outside(keywords.openers, skipped, self), endstreams_);
  objects_ = LevelDrops(outside(keywords.objects, skipped, self),
                        outside(keywords.endobjs, skipped, self));
  headers_ = outside(keywords.headers, skipped, self);
  // "startxref", its value and the "%%EOF" after them close one file: one tail a word.
  for (const HeldFileTail& tail :
       outside(keywords.tails, skipped, [](const HeldFileTail& t) { return t.at; })) {
    if (tails_.empty() || tails_.back().word != tail.word) tails_.push_back(tail);
  }
  std::vector<std::size_t> at;
  at.reserve(tails_.size());
  for (const HeldFileTail& tail : tails_) at.push_back(tail.at);
  files_ = LevelDrops(headers_, at);
}

std::optional<std::size_t> HeldFileEnds::closing_word(std::size_t header) const {
  std::optional<std::size_t> stream_end = streams_.drop_after(header);
  if (!stream_end) stream_end = objects_.drop_after(header);
  if (const std::optional<std::size_t> tail = files_.drop_after(header)) {
    // A "%PDF-" after the stream's end opens another stream's file, whose tail this may be.
    const auto next = stream_end ? std::upper_bound(headers_.begin(), headers_.end(), *stream_end)
                                 : headers_.end();
    if (next == headers_.end() || *tail < *next) {
      const auto it = std::lower_bound(
          tails_.begin(), tails_.end(), *tail,
          [](const HeldFileTail& t, std::size_t pos) { return t.at < pos; });
      return it->word;
    }
  }
  return stream_end;
}

}  // namespace kordune
