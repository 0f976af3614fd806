/*
 * Keeps each box as a linked list of line positions and joins box ids by union-find. A box is
 * opened by start, filled by take_line and take_box, and becomes live in finish, which also
 * records its first line's box.
 */
#include "core/layout/analysis/box_builder.h"

namespace kordune {

BoxBuilder::BoxBuilder(std::uint32_t n)
    : line_box_(n, kNoBox), parent_(n), live_(n, false), head_(n, kNoBox), tail_(n, kNoBox),
      next_(n, kNoBox), prev_(n, kNoBox) {
  for (std::uint32_t k = 0; k < n; ++k) parent_[k] = k;
}

void BoxBuilder::start(std::uint32_t i) {
  const std::uint32_t old = box_of(i);
  // Must come before the links of i are reset, or the old list would lose its neighbours.
  if (old != kNoBox) unlink(old, i);
  head_[i] = tail_[i] = i;
  next_[i] = prev_[i] = kNoBox;
}

void BoxBuilder::take_line(std::uint32_t i, std::uint32_t j, std::uint32_t old_box) {
  if (old_box != kNoBox) unlink(old_box, j);
  prev_[j] = tail_[i];
  next_[j] = kNoBox;
  next_[tail_[i]] = j;
  tail_[i] = j;
  line_box_[j] = i;
}

void BoxBuilder::take_box(std::uint32_t i, std::uint32_t box) {
  live_[box] = false;
  parent_[box] = i;
  // A box whose lines were all taken has no list to splice, but its id must still lead to i.
  if (head_[box] == kNoBox) return;
  next_[tail_[i]] = head_[box];
  prev_[head_[box]] = tail_[i];
  tail_[i] = tail_[box];
  head_[box] = tail_[box] = kNoBox;
}

void BoxBuilder::unlink(std::uint32_t box, std::uint32_t k) {
  if (prev_[k] == kNoBox) {
    head_[box] = next_[k];
  } else {
    next_[prev_[k]] = next_[k];
  }
  if (next_[k] == kNoBox) {
    tail_[box] = prev_[k];
  } else {
    prev_[next_[k]] = prev_[k];
  }
  next_[k] = prev_[k] = kNoBox;
}

}  // namespace kordune
