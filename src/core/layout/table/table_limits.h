// Per-page bounds of table finding, so that hostile pages cost bounded time and memory (real
// pages stay far below them). What passes a bound gives no tables, in the smallest unit whose
// work ran over: a connected group of edges (intersections, cell search), one table (cell
// characters, layout text) or, for the word columns of the "text" strategy, which run before
// any edge exists, the whole page.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kordune::table {

struct TableLimits {
  // (vertical, horizontal) edge pairs the intersection sweep may test, over the page; every
  // intersection is one tested pair, so this also bounds the intersections of a page. The
  // connected groups of edges are counted first and swept smallest first while they fit; the
  // others meet nothing. A full 1000 x 1000 grid (far beyond any real table) takes about 2 s
  // and 250 MB through every step.
  std::uint64_t max_intersection_tests = 1'000'000;
  // Candidate corners the cell search may try: this many per intersection point, plus the
  // floor below, for each group of points joined by edges and for the page.
  std::uint64_t cell_tests_per_point = 64;
  std::uint64_t cell_tests_floor = 1 << 16;
  // Box comparisons the "text" strategy may make while keeping word columns that overlap no
  // column kept before: this many per word, plus the floor below.
  std::uint64_t column_tests_per_word = 256;
  std::uint64_t column_tests_floor = 1 << 20;
  // Characters tested against cells, over all cells of a page (a character lies in several
  // cells only where cells overlap): this many per character, plus the floor below. Tables
  // are read cheapest first; one that runs past what is left gives no rows.
  std::uint64_t cell_char_tests_per_char = 16;
  std::uint64_t cell_char_tests_floor = 1 << 20;
  // Bytes of layout-mode cell text over all cells of a page.
  std::size_t max_layout_text_bytes = std::size_t{64} << 20;
};

// Which bound a page passed, if any.
enum class TableBudget { None, IntersectionTests, CellTests, WordColumns, CellChars, LayoutText };

}  // namespace kordune::table
