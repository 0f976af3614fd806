/*
 * Answers membership and bounds for a page selection held in one of two forms, told apart by
 * step_: 0 means the sorted list, anything else the stepped range.
 */
#include "core/api/page_numbers.h"

#include <algorithm>
#include <utility>

namespace kordune {

PageNumbers::PageNumbers(std::vector<std::size_t> numbers) : list_(std::move(numbers)) {
  std::sort(list_.begin(), list_.end());
  list_.erase(std::unique(list_.begin(), list_.end()), list_.end());
}

PageNumbers::PageNumbers(std::size_t first, std::size_t last, std::size_t step)
    : first_(first), last_(last), step_(step) {}

PageNumbers PageNumbers::every_step(std::size_t first, std::size_t last, std::size_t step) {
  if (first > last) return PageNumbers(std::vector<std::size_t>{});
  // A step of 0 is raised to 1 because a stored 0 would mark the object as a list.
  return PageNumbers(first, last, std::max<std::size_t>(step, 1));
}

bool PageNumbers::contains(std::size_t number) const {
  if (step_ == 0) return std::binary_search(list_.begin(), list_.end(), number);
  // The first test keeps the subtraction from wrapping. For 2 to 9 by 3, 8 passes (6 % 3 is 0).
  return number >= first_ && number <= last_ && (number - first_) % step_ == 0;
}

bool PageNumbers::empty() const { return step_ == 0 && list_.empty(); }

std::size_t PageNumbers::smallest() const { return step_ == 0 ? list_.front() : first_; }

std::size_t PageNumbers::largest() const { return step_ == 0 ? list_.back() : last_; }

}  // namespace kordune
