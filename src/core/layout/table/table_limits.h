// Per-page bounds of table finding, so that hostile pages cost bounded time and memory. A page
// that would pass one gives no tables (real pages stay far below them).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kordune::table {

struct TableLimits {
  // (vertical, horizontal) edge pairs the intersection sweep may test; every intersection is
  // one tested pair, so this also bounds the intersections of a page.
  std::uint64_t max_intersection_tests = 10'000'000;
  // Candidate corners the cell search may try: this many per intersection point, plus the
  // floor below.
  std::uint64_t cell_tests_per_point = 64;
  std::uint64_t cell_tests_floor = 1 << 16;
  // Bytes of layout-mode cell text over all cells of a page.
  std::size_t max_layout_text_bytes = std::size_t{64} << 20;
};

// Which bound a page passed, if any.
enum class TableBudget { None, IntersectionTests, CellTests, LayoutText };

}  // namespace kordune::table
