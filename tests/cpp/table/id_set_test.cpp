/*
 * Runs random inserts and erases on an IdSet and a std::set side by side. After each step,
 * next(from) must return the smallest held id at or above from, as lower_bound does, or kNone.
 */
#include "core/layout/table/detail/id_set.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace kordune::table::detail {
namespace {

TEST(IdSetTest, NextMatchesAnOrderedSet) {
  std::mt19937 rng(36);
  for (std::size_t size : {1u, 63u, 64u, 65u, 4097u, 300000u}) {
    IdSet set(size);
    std::set<std::size_t> expected;
    std::uniform_int_distribution<std::size_t> id(0, size - 1);
    // Sparse, then dense, then sparse again.
    for (int step = 0; step < 3000; ++step) {
      const std::size_t k = id(rng);
      // One step in four inserts, then three in four, then one in eight.
      const bool insert = step < 1000 ? step % 4 == 0 : step < 2000 ? step % 4 != 0 : step % 8 == 0;
      if (insert) {
        set.insert(k);
        expected.insert(k);
      } else {
        set.erase(k);
        expected.erase(k);
      }
      ASSERT_EQ(set.contains(k), insert) << size;
      const std::size_t from = id(rng);
      const auto it = expected.lower_bound(from);
      ASSERT_EQ(set.next(from), it == expected.end() ? IdSet::kNone : *it) << size << " " << from;
      // Asking from size, one past the last id, is allowed and finds nothing.
      ASSERT_EQ(set.next(size), IdSet::kNone);
    }
    for (std::size_t k : expected) set.erase(k);
    EXPECT_EQ(set.next(0), IdSet::kNone) << size;
  }
}

}  // namespace
}  // namespace kordune::table::detail
