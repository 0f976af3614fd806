// PageNumbers: the 0-based page indices a caller selects, either as a list or as every step-th
// number from a first to a last one (the form a range takes: it may name far more numbers than
// any document has pages, and costs the same whatever it spans). Order and duplicates play no
// part.
#pragma once

#include <cstddef>
#include <vector>

namespace kordune {

class PageNumbers {
 public:
  // The numbers of a list.
  PageNumbers(std::vector<std::size_t> numbers);  // NOLINT: a list is the common form

  // first, first + step, ... as far as `last` (none when first > last; a step of 0 counts as 1).
  static PageNumbers every_step(std::size_t first, std::size_t last, std::size_t step);

  bool contains(std::size_t number) const;
  bool empty() const;
  // The smallest and the largest number; only when not empty.
  std::size_t smallest() const;
  std::size_t largest() const;

 private:
  PageNumbers(std::size_t first, std::size_t last, std::size_t step);

  std::vector<std::size_t> list_;  // sorted, without duplicates; unused by a step form
  std::size_t first_ = 0;
  std::size_t last_ = 0;
  std::size_t step_ = 0;  // 0 for a list
};

}  // namespace kordune
