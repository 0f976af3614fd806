/*
 * Maintains the bit tree that lets a search skip empty words. Insert and erase start at the id's
 * own word and climb only while a word changes between empty and non-empty. The summaries must
 * stay exact, because next descends through them without testing for zero.
 */
#include "core/layout/table/detail/id_set.h"

#include <bit>

namespace kordune::table::detail {
namespace {

std::uint64_t bit(std::size_t n) { return std::uint64_t{1} << (n % 64); }

}  // namespace

IdSet::IdSet(std::size_t size) {
  std::size_t words = (size + 63) / 64;
  do {
    // Size 0 still gets one word; size 4096 gets levels of 64 words and 1.
    words = words == 0 ? 1 : words;
    levels_.emplace_back(words, 0);
    words = (words + 63) / 64;
  } while (levels_.back().size() > 1);
}

void IdSet::insert(std::size_t id) {
  for (std::vector<std::uint64_t>& level : levels_) {
    std::uint64_t& word = level[id / 64];
    const bool was_empty = word == 0;
    word |= bit(id);
    if (!was_empty) return;  // the levels above already mark this word
    id /= 64;
  }
}

void IdSet::erase(std::size_t id) {
  for (std::vector<std::uint64_t>& level : levels_) {
    std::uint64_t& word = level[id / 64];
    word &= ~bit(id);
    if (word != 0) return;
    id /= 64;
  }
}

std::size_t IdSet::next(std::size_t from) const {
  // Climb while the word holding `from` has nothing at or after it, then descend along the
  // lowest set bits.
  std::size_t pos = from;
  for (std::size_t level = 0; level < levels_.size(); ++level) {
    const std::vector<std::uint64_t>& words = levels_[level];
    if (pos / 64 >= words.size()) return kNone;
    const std::uint64_t rest = words[pos / 64] & (~std::uint64_t{0} << (pos % 64));
    if (rest != 0) {
      pos = pos / 64 * 64 + static_cast<std::size_t>(std::countr_zero(rest));
      while (level > 0) {
        --level;
        // With 130 the only member, next(5) finds word 0 empty, climbs, finds summary bit 2 and
        // returns 2 * 64 + 2.
        pos = pos * 64 + static_cast<std::size_t>(std::countr_zero(levels_[level][pos]));
      }
      return pos;
    }
    pos = pos / 64 + 1;
  }
  return kNone;
}

}  // namespace kordune::table::detail
