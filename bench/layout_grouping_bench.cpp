// Grouping of characters into lines and lines into boxes on pages that grow at constant
// density: a page of one-character lines (each its own line, stacked in columns, so every line
// has the lines above and below it as neighbours) and one column of aligned lines (one box
// absorbing the previous one at every line), and characters piled up at one or two spots (each
// its own line, every line overlapping all the others of its spot). Doubling the input should
// about double the time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/layout/analysis/box_grouping.h"
#include "core/layout/analysis/line_grouping.h"

namespace {

using namespace kordune;

LTChar glyph(double x, double y) {
  return LTCharBuilder({x, y, x + 10, y + 10}, "x", "Helvetica", 10).build();
}

// Characters 40 units apart (too far to share a line) in rows 12 apart: a square page.
std::vector<LTChar> single_char_lines(int count) {
  const int side = static_cast<int>(std::ceil(std::sqrt(count)));
  std::vector<LTChar> chars;
  chars.reserve(count);
  for (int k = 0; k < count; ++k) chars.push_back(glyph(40.0 * (k % side), -12.0 * (k / side)));
  return chars;
}

// Lines of eight touching characters, 12 apart, all starting at x = 0.
std::vector<LTChar> aligned_column(int lines) {
  std::vector<LTChar> chars;
  chars.reserve(lines * 8);
  for (int row = 0; row < lines; ++row) {
    for (int col = 0; col < 8; ++col) chars.push_back(glyph(10.0 * col, -12.0 * row));
  }
  return chars;
}

// Characters alternating between two spots 300 apart (no two neighbours share a line).
std::vector<LTChar> two_spots(int count) {
  std::vector<LTChar> chars;
  chars.reserve(count);
  for (int k = 0; k < count; ++k) chars.push_back(glyph(300.0 * (k % 2), 0));
  return chars;
}

// Copies of one character at one spot.
std::vector<LTChar> one_spot(int count) { return std::vector<LTChar>(count, glyph(0, 0)); }

// Characters to lines, the empty lines set aside, lines to boxes: the grouping of a page.
std::size_t group_page(LayoutArena& arena, const LAParams& params) {
  const std::vector<LineId> lines = group_objects_arena(params, arena);
  std::vector<LineId> non_empty;
  non_empty.reserve(lines.size());
  for (LineId id : lines) {
    if (!arena.line_is_empty(id)) non_empty.push_back(id);
  }
  return group_textlines_arena(params, arena, non_empty).size();
}

void run(benchmark::State& state, const std::vector<LTChar>& chars, std::size_t expected_boxes,
         const LAParams& params = {}) {
  for (auto _ : state) {
    state.PauseTiming();
    LayoutArena arena;
    arena.chars = chars;
    state.ResumeTiming();
    const std::size_t boxes = group_page(arena, params);
    if (boxes != expected_boxes) state.SkipWithError("unexpected number of boxes");
    state.PauseTiming();
    arena = LayoutArena();  // freed outside the timing
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(chars.size()));
}

void BM_PageOfSingleCharLines(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int side = static_cast<int>(std::ceil(std::sqrt(count)));
  run(state, single_char_lines(count), static_cast<std::size_t>(std::min(side, count)));
}
BENCHMARK(BM_PageOfSingleCharLines)->Arg(25'000)->Arg(50'000)->Arg(100'000)->Arg(200'000)
    ->Unit(benchmark::kMillisecond);

void BM_ColumnOfAlignedLines(benchmark::State& state) {
  run(state, aligned_column(static_cast<int>(state.range(0))), 1);
}
BENCHMARK(BM_ColumnOfAlignedLines)->Arg(12'500)->Arg(25'000)->Arg(50'000)->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

void BM_CharsAtTwoSpots(benchmark::State& state) {
  run(state, two_spots(static_cast<int>(state.range(0))), 2);
}
BENCHMARK(BM_CharsAtTwoSpots)->Arg(5'000)->Arg(10'000)->Arg(20'000)->Arg(40'000)
    ->Unit(benchmark::kMillisecond);

// Aligned both ways, so that with vertical detection every character is a line of its own.
void BM_CharsStackedAtOneSpot(benchmark::State& state) {
  LAParams params;
  params.detect_vertical = true;
  run(state, one_spot(static_cast<int>(state.range(0))), 1, params);
}
BENCHMARK(BM_CharsStackedAtOneSpot)->Arg(5'000)->Arg(10'000)->Arg(20'000)->Arg(40'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
