// BoxBuilder: the boxes of the line-to-box pass while they are being built, over positions
// 0..n-1 of the line list. Box ids are positions: box i is made while line i is visited.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace kordune {

inline constexpr std::uint32_t kNoBox = std::numeric_limits<std::uint32_t>::max();

// Each line belongs to at most one live box; a box's members form a doubly linked list through
// the positions, so a line leaves a box and a whole box joins another in constant time. When a
// box is dissolved into a newer one its id is linked to the newer id, and a line's box is found
// through those links (union-find with path halving), so relabelling never touches the members.
class BoxBuilder {
 public:
  explicit BoxBuilder(std::uint32_t n);

  // The live box of line k (or the box being built), kNoBox before k joins any.
  std::uint32_t box_of(std::uint32_t k) {
    return line_box_[k] == kNoBox ? kNoBox : find(line_box_[k]);
  }
  bool is_live(std::uint32_t box) const { return live_[box]; }

  // Starts box i with line i as its only member; i leaves the box it was in.
  void start(std::uint32_t i);
  // Moves line j from the box it is in (if any) to the end of box i.
  void take_line(std::uint32_t i, std::uint32_t j, std::uint32_t old_box);
  // Appends all members of live box `box` to box i and dissolves it.
  void take_box(std::uint32_t i, std::uint32_t box);
  void finish(std::uint32_t i) {
    line_box_[i] = i;
    live_[i] = true;
  }

  std::uint32_t head(std::uint32_t box) const { return head_[box]; }
  std::uint32_t next(std::uint32_t k) const { return next_[k]; }

 private:
  std::uint32_t find(std::uint32_t box) {
    while (parent_[box] != box) {
      parent_[box] = parent_[parent_[box]];
      box = parent_[box];
    }
    return box;
  }
  void unlink(std::uint32_t box, std::uint32_t k);

  std::vector<std::uint32_t> line_box_;  // the box a line joined, or a box merged into others
  std::vector<std::uint32_t> parent_;    // box id links of the union-find
  std::vector<bool> live_;
  std::vector<std::uint32_t> head_, tail_;  // per box
  std::vector<std::uint32_t> next_, prev_;  // per line
};

}  // namespace kordune
