// SegmentedCursor: reads a page's content streams as one byte sequence without joining them.
// Positions are global: offsets into the concatenation of the segments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/model/shared_bytes.h"

namespace kordune {

class SegmentedCursor {
 public:
  SegmentedCursor() = default;
  // Empty segments are dropped; the cursor starts at position 0.
  explicit SegmentedCursor(std::vector<SharedBytes> segments);

  std::size_t total_len() const { return total_len_; }
  std::size_t segment_count() const { return segments_.size(); }

  // The position of the next unread byte; total_len() at the end.
  std::size_t tell() const { return cur_ ? base_ + static_cast<std::size_t>(cur_ - begin_) : total_len_; }
  // Moves to min(pos, total_len()).
  void set_pos(std::size_t pos);
  bool at_end() const { return cur_ == nullptr; }
  std::optional<std::uint8_t> peek() const {
    return cur_ ? std::optional<std::uint8_t>(*cur_) : std::nullopt;
  }
  // The byte n positions ahead, crossing segment boundaries.
  std::optional<std::uint8_t> peek_at(std::size_t n) const;
  void advance(std::size_t n);
  void advance_one() { set_cur(cur_ + 1); }
  // Whether the bytes ahead equal `pattern`, crossing segment boundaries.
  bool match_bytes(std::string_view pattern) const;

  // Direct access for the lexer's byte loops. While not at the end, [cur(), segment_end()) is
  // the non-empty unread rest of the current segment.
  const std::uint8_t* cur() const { return cur_; }
  const std::uint8_t* segment_end() const { return end_; }
  // Moves to `p`, which lies in [cur(), segment_end()]; reaching segment_end() enters the next
  // segment (or the end).
  void set_cur(const std::uint8_t* p) {
    cur_ = p;
    if (cur_ == end_) enter_segment(seg_index_ + 1);
  }
  // Whether the current segment is the last one.
  bool in_last_segment() const { return seg_index_ + 1 >= segments_.size(); }

 private:
  void enter_segment(std::size_t index);

  std::vector<SharedBytes> segments_;
  std::vector<std::size_t> offsets_;  // start of each segment
  std::size_t total_len_ = 0;
  std::size_t seg_index_ = 0;
  std::size_t base_ = 0;  // offsets_[seg_index_]
  const std::uint8_t* begin_ = nullptr;
  const std::uint8_t* cur_ = nullptr;  // nullptr exactly at the end
  const std::uint8_t* end_ = nullptr;
};

}  // namespace kordune
