// Tables per second through the whole finder (edges, intersections, cells, rows and cell
// text): a page holding a ruled 50 x 20 grid with a short text in every cell, and a page of
// 5,000 edges where every cell of a 50 x 25 grid is drawn as its own rectangle.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/arena/arena_lookup.h"
#include "core/layout/table/table_finder.h"

namespace {

using namespace kordune;
using namespace kordune::table;

class BenchArena : public ArenaLookup {
 public:
  StringId intern(std::string text) {
    strings_.push_back(std::move(text));
    return static_cast<StringId>(strings_.size() - 1);
  }
  std::string_view resolve(StringId id) const override { return strings_[id]; }
  std::span<const double> color(ColorId) const override { return {}; }

 private:
  std::vector<std::string> strings_{""};
};

struct Page {
  BenchArena arena;
  std::vector<CharObj> chars;
  std::vector<EdgeObj> edges;
  PageGeometry geometry;
};

constexpr double kCellWidth = 40.0;
constexpr double kCellHeight = 16.0;

// A grid of columns x rows cells from (20, 20), each holding "<row>.<column>" in 4-unit-wide
// characters; ruled by full lines, or by one rectangle per cell.
Page grid_page(int columns, int rows, bool rect_per_cell) {
  Page page;
  page.geometry.page_bbox = BBox{0, 0, 2100, 500};
  page.geometry.mediabox = Rect{0, 0, 2100, 500};
  const double x0 = 20, y0 = 20;
  const double x1 = x0 + columns * kCellWidth, y1 = y0 + rows * kCellHeight;
  if (!rect_per_cell) {
    for (int c = 0; c <= columns; ++c) {
      const double x = x0 + c * kCellWidth;
      page.edges.push_back({x, x, y0, y1, 0, y1 - y0, Orientation::Vertical, kLineEdge});
    }
    for (int r = 0; r <= rows; ++r) {
      const double y = y0 + r * kCellHeight;
      page.edges.push_back({x0, x1, y, y, x1 - x0, 0, Orientation::Horizontal, kLineEdge});
    }
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const BBox cell{x0 + c * kCellWidth, y0 + r * kCellHeight, x0 + (c + 1) * kCellWidth,
                      y0 + (r + 1) * kCellHeight};
      if (rect_per_cell) {
        for (const EdgeObj& edge : rect_to_edges(cell)) page.edges.push_back(edge);
      }
      const std::string text = std::to_string(r) + "." + std::to_string(c);
      for (std::size_t k = 0; k < text.size(); ++k) {
        CharObj ch;
        ch.text = page.arena.intern(text.substr(k, 1));
        ch.x0 = cell.x0 + 3 + 4.0 * static_cast<double>(k);
        ch.x1 = ch.x0 + 4;
        ch.top = cell.top + 3;
        ch.bottom = ch.top + 10;
        ch.doctop = ch.top;
        ch.width = 4;
        ch.height = 10;
        ch.size = 10;
        page.chars.push_back(ch);
      }
    }
  }
  return page;
}

void run_page(benchmark::State& state, const Page& page) {
  const TableSettings settings;
  std::size_t tables = 0;
  for (auto _ : state) {
    std::vector<TableRows> result =
        extract_tables_from_objects(page.chars, page.edges, page.geometry, settings, page.arena);
    tables += result.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["tables_per_second"] =
      benchmark::Counter(static_cast<double>(tables), benchmark::Counter::kIsRate);
  state.counters["edges"] = static_cast<double>(page.edges.size());
}

void BM_RuledGrid50x20(benchmark::State& state) {
  static const Page page = grid_page(50, 20, false);
  run_page(state, page);
}
BENCHMARK(BM_RuledGrid50x20)->Unit(benchmark::kMillisecond);

void BM_FiveThousandEdges(benchmark::State& state) {
  static const Page page = grid_page(50, 25, true);  // 1,250 rectangles, 5,000 edges
  run_page(state, page);
}
BENCHMARK(BM_FiveThousandEdges)->Unit(benchmark::kMillisecond);

}  // namespace
