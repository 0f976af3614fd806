/*
 * Walks byte segments as one sequence, holding raw pointers into the current segment and that
 * segment's global offset. Moves that use up a segment go through enter_segment, which sets the
 * pointers to the next one or, past the last, to null.
 */
#include "core/interp/segmented_cursor.h"

#include <algorithm>

namespace kordune {

SegmentedCursor::SegmentedCursor(std::vector<SharedBytes> segments) {
  segments_.reserve(segments.size());
  offsets_.reserve(segments.size());
  for (auto& segment : segments) {
    // An empty segment would start with cur_ equal to end_, and peek would then read outside its
    // data.
    if (segment.empty()) continue;
    offsets_.push_back(total_len_);
    // Saturating, so that offsets stay ordered whatever the sizes.
    total_len_ = segment.size() > SIZE_MAX - total_len_ ? SIZE_MAX : total_len_ + segment.size();
    segments_.push_back(std::move(segment));
  }
  enter_segment(0);
}

void SegmentedCursor::enter_segment(std::size_t index) {
  seg_index_ = index;
  if (index >= segments_.size()) {
    seg_index_ = segments_.size();
    begin_ = cur_ = end_ = nullptr;
    base_ = total_len_;
    return;
  }
  const SharedBytes& segment = segments_[index];
  base_ = offsets_[index];
  begin_ = cur_ = segment.data();
  end_ = begin_ + segment.size();
}

void SegmentedCursor::set_pos(std::size_t pos) {
  if (pos >= total_len_) {
    enter_segment(segments_.size());
    return;
  }
  // The last segment starting at or before pos.
  auto it = std::upper_bound(offsets_.begin(), offsets_.end(), pos);
  // offsets_ starts with 0, so the subtraction cannot wrap. With segments of 3 and 4 bytes, pos 3
  // finds the end of {0, 3}, giving index 1 and that segment's first byte.
  const auto index = static_cast<std::size_t>(it - offsets_.begin()) - 1;
  enter_segment(index);
  cur_ = begin_ + (pos - base_);
}

std::optional<std::uint8_t> SegmentedCursor::peek_at(std::size_t n) const {
  if (!cur_) return std::nullopt;
  auto left = static_cast<std::size_t>(end_ - cur_);
  if (n < left) return cur_[n];
  n -= left;
  for (std::size_t i = seg_index_ + 1; i < segments_.size(); ++i) {
    if (n < segments_[i].size()) return segments_[i][n];
    n -= segments_[i].size();
  }
  return std::nullopt;
}

void SegmentedCursor::advance(std::size_t n) {
  while (cur_ && n > 0) {
    auto step = std::min(n, static_cast<std::size_t>(end_ - cur_));
    n -= step;
    // Using up the last segment makes cur_ null, which ends the loop and drops what is left of n.
    set_cur(cur_ + step);
  }
}

bool SegmentedCursor::match_bytes(std::string_view pattern) const {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    auto byte = peek_at(i);
    if (!byte || *byte != static_cast<std::uint8_t>(pattern[i])) return false;
  }
  return true;
}

}  // namespace kordune
