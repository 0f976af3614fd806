// A query of the plane allocates nothing. Counting allocations replaces the global allocation
// functions for the whole test binary, hence a file of its own (a ThreadSanitizer build, whose
// runtime defines those functions, leaves it out).
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <vector>

#include "core/utils/plane.h"
#include "support/replaced_allocation.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

// Counts every allocation of the test binary; none fails.
bool allow_allocation(std::size_t, bool) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return true;
}

namespace kordune {
namespace {

struct Item {
  PlaneBox box;
  int tag = 0;
  PlaneBox bbox() const { return box; }
};

TEST(PlaneAllocationTest, AnyWithIndicesDoesNotAllocate) {
  Plane<Item> plane;
  std::vector<Item> batch;
  for (int i = 0; i < 5000; ++i) batch.push_back({{i % 70 * 1.0, i / 70 * 1.0, i % 70 + 1.5, i / 70 + 1.5}, i});
  plane.extend(batch);
  for (int i = 0; i < 500; ++i) plane.add({{i * 0.1, i * 0.1, i * 0.1 + 2, i * 0.1 + 2}, -i});
  long hits = 0;
  const long before = g_allocations.load();
  for (int q = 0; q < 200; ++q) {
    const double x = q % 60, y = q / 4;
    hits += plane.any_with_indices({x, y, x + 3, y + 3}, [](std::size_t, const Item& item) {
      return item.tag == -1000;  // never: every overlapping item is visited
    });
    hits += plane.any_with_indices({x, y, x + 3, y + 3},
                                   [](std::size_t i, const Item&) { return i % 7 == 0; });
  }
  EXPECT_EQ(g_allocations.load() - before, 0);
  EXPECT_GT(hits, 0);
}

}  // namespace
}  // namespace kordune
