// The reading-order hierarchy over 100, 1,000 and 10,000 text boxes: page-like layouts
// (columns of lines with paragraph gaps, random widths), words scattered at random at a
// constant density (up to 40,000, where a large group meets many live elements; the plain
// group search is the peer measured beside it) and an adversarial stack of boxes that all block
// each other. Counters: `queue_peak`, the most entries the search queue held, and `built`, 1
// when the hierarchy was built and 0 when it fell back to the plain box order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/layout/analysis/reading_order.h"
#include "core/layout/analysis/text_hierarchy.h"

namespace {

using kordune::Rect;
using kordune::TextBoxGeometry;

// Columns of 60 lines, 10 units high on a 12-unit pitch, a paragraph gap now and then; the
// page grows to the right as boxes are added.
std::vector<TextBoxGeometry> page_like(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> width(120, 240), jitter(0, 4), gap(0, 6);
  std::vector<TextBoxGeometry> boxes;
  for (int column = 0; static_cast<int>(boxes.size()) < count; ++column) {
    const double x0 = column * 260.0 + jitter(rng);
    double top = 800;
    for (int line = 0; line < 60 && static_cast<int>(boxes.size()) < count; ++line) {
      boxes.push_back({Rect{x0, top - 10, x0 + width(rng), top}, false});
      top -= gap(rng) == 0 ? 20 : 12;
    }
  }
  std::shuffle(boxes.begin(), boxes.end(), rng);
  return boxes;
}

// One-word boxes at random positions on a square page sized to keep 36 square units per box.
std::vector<TextBoxGeometry> random_words(int count, unsigned seed) {
  std::mt19937 rng(seed);
  const double side = std::sqrt(count) * 6 + 20;
  std::uniform_real_distribution<double> at(0, side);
  std::vector<TextBoxGeometry> boxes;
  for (int k = 0; k < count; ++k) {
    const double x = at(rng), y = at(rng);
    boxes.push_back({Rect{x, y, x + 1.112, y + 0.934}, false});
  }
  return boxes;
}

// Full-width boxes, each overlapping the next: every pair's union covers a third box.
std::vector<TextBoxGeometry> stacked(int count) {
  std::vector<TextBoxGeometry> boxes;
  for (int k = 0; k < count; ++k) boxes.push_back({Rect{0, double(k), 500, k + 1.5}, false});
  return boxes;
}

void run(benchmark::State& state, const std::vector<TextBoxGeometry>& boxes,
         kordune::HierarchySearch search = kordune::HierarchySearch::kAuto) {
  std::size_t peak = 0;
  bool built = false;
  for (auto _ : state) {
    kordune::TextHierarchy hierarchy = kordune::group_textboxes_exact(boxes, {}, search);
    kordune::analyze_text_hierarchy(hierarchy, 0.5);
    peak = hierarchy.queue_peak;
    built = hierarchy.ok();
    benchmark::DoNotOptimize(hierarchy);
  }
  state.counters["queue_peak"] = static_cast<double>(peak);
  state.counters["built"] = built ? 1 : 0;
}

void BM_HierarchyPageLike(benchmark::State& state) {
  run(state, page_like(static_cast<int>(state.range(0)), 1));
}
BENCHMARK(BM_HierarchyPageLike)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond);

void BM_HierarchyPageLikePlainSearch(benchmark::State& state) {
  run(state, page_like(static_cast<int>(state.range(0)), 1), kordune::HierarchySearch::kPlain);
}
BENCHMARK(BM_HierarchyPageLikePlainSearch)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1'000)
    ->Unit(benchmark::kMillisecond);

void BM_HierarchyRandomWords(benchmark::State& state) {
  run(state, random_words(static_cast<int>(state.range(0)), 3));
}
BENCHMARK(BM_HierarchyRandomWords)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Arg(40'000)
    ->Unit(benchmark::kMillisecond);

void BM_HierarchyRandomWordsPlainSearch(benchmark::State& state) {
  run(state, random_words(static_cast<int>(state.range(0)), 3), kordune::HierarchySearch::kPlain);
}
BENCHMARK(BM_HierarchyRandomWordsPlainSearch)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond);

void BM_HierarchyStacked(benchmark::State& state) {
  run(state, stacked(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_HierarchyStacked)->Arg(100)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
