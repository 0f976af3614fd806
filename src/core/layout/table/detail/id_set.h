// A set of small integer ids as a tree of bit words, 64 ids per word and one summary bit per
// word at the level above, so that finding the next member after an id costs a few word scans
// however sparse the set is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace kordune::table::detail {

class IdSet {
 public:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  // An empty set of ids below `size`.
  explicit IdSet(std::size_t size);

  bool contains(std::size_t id) const { return (levels_[0][id / 64] >> (id % 64)) & 1; }
  void insert(std::size_t id);
  void erase(std::size_t id);
  // The smallest member that is at least `from`, or kNone.
  std::size_t next(std::size_t from) const;

 private:
  // levels_[0] holds one bit per id; levels_[k] one bit per word of levels_[k - 1], set while
  // that word is not zero. The last level is a single word.
  std::vector<std::vector<std::uint64_t>> levels_;
};

}  // namespace kordune::table::detail
