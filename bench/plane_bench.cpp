// Overlap queries per second over 10,000 boxes: the Plane's packed and dynamic trees against a
// linear scan. Boxes are character-sized on a page-sized area; queries are neighbourhoods.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/utils/plane.h"

namespace {

using kordune::Plane;
using kordune::PlaneBox;

// Times overlap queries and index construction over one fixed set of random boxes. The boxes and
// the queries come from seeded generators and are kept after first use, so the linear scan and
// both kinds of tree answer the same questions about the same data. Each query benchmark builds
// its index before the timed loop, then takes one query per iteration, cycling through the 1,024
// prepared ones, and passes its hit total to report.
constexpr int kItems = 10'000;
constexpr int kQueries = 1'024;
constexpr double kPageSize = 1'000.0;

struct Item {
  PlaneBox box;
  PlaneBox bbox() const { return box; }
};

std::vector<PlaneBox> random_boxes(int count, double min_size, double max_size, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> position(0.0, kPageSize);
  std::uniform_real_distribution<double> size(min_size, max_size);
  std::vector<PlaneBox> boxes;
  boxes.reserve(count);
  for (int i = 0; i < count; ++i) {
    const double x = position(rng), y = position(rng);
    // Only the lower corner is confined to the page, so an item of size up to 20 can reach 1,020.
    // The braces fix the evaluation order, so the width is drawn before the height and a seed
    // keeps giving the same boxes.
    boxes.push_back({x, y, x + size(rng), y + size(rng)});
  }
  return boxes;
}

const std::vector<PlaneBox>& items() {
  static const std::vector<PlaneBox> boxes = random_boxes(kItems, 2.0, 20.0, 1);
  return boxes;
}

const std::vector<PlaneBox>& queries() {
  static const std::vector<PlaneBox> boxes = random_boxes(kQueries, 20.0, 60.0, 2);
  return boxes;
}

Plane<Item> packed_plane() {
  std::vector<Item> batch;
  for (const PlaneBox& b : items()) batch.push_back({b});
  Plane<Item> plane;
  // Handing over the whole batch in one call is what sets this plane apart from dynamic_plane,
  // which inserts the same boxes one at a time.
  plane.extend(std::move(batch));
  return plane;
}

Plane<Item> dynamic_plane() {
  Plane<Item> plane;
  for (const PlaneBox& b : items()) plane.add({b});
  return plane;
}

void report(benchmark::State& state, std::size_t hits) {
  state.SetItemsProcessed(state.iterations());  // items = queries
  // An item averages 11 units a side and a query 40, so a pair meets on one axis with a chance of
  // about 51/1,000; squared and times 10,000 items, that makes roughly 25 hits. Averages vary
  // slightly when the iteration count is not a multiple of 1,024.
  state.counters["hits_per_query"] =
      benchmark::Counter(static_cast<double>(hits) / static_cast<double>(state.iterations()));
}

void BM_LinearScan(benchmark::State& state) {
  const std::vector<PlaneBox>& boxes = items();
  std::size_t q = 0, hits = 0;
  for (auto _ : state) {
    const PlaneBox& query = queries()[q++ % kQueries];
    // The list is built anew for each query, so the scan also pays for collecting its results.
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (kordune::strictly_overlaps(boxes[i], query)) found.push_back(i);
    }
    hits += found.size();
    benchmark::DoNotOptimize(found.data());
  }
  report(state, hits);
}
BENCHMARK(BM_LinearScan);

void BM_PackedFind(benchmark::State& state) {
  const Plane<Item> plane = packed_plane();
  std::size_t q = 0, hits = 0;
  for (auto _ : state) {
    auto found = plane.find(queries()[q++ % kQueries]);
    hits += found.size();
    benchmark::DoNotOptimize(found.data());
  }
  report(state, hits);
}
BENCHMARK(BM_PackedFind);

void BM_DynamicFind(benchmark::State& state) {
  const Plane<Item> plane = dynamic_plane();
  std::size_t q = 0, hits = 0;
  for (auto _ : state) {
    auto found = plane.find(queries()[q++ % kQueries]);
    hits += found.size();
    benchmark::DoNotOptimize(found.data());
  }
  report(state, hits);
}
BENCHMARK(BM_DynamicFind);

// The text-box grouping's pattern: is any neighbour other than a given one present?
void BM_PackedAnyWithIndices(benchmark::State& state) {
  Plane<Item> plane = packed_plane();
  std::size_t q = 0, hits = 0;
  for (auto _ : state) {
    // Read before q advances in the call below. The excluded index runs through all items while
    // the queries repeat every 1,024 iterations, so the pairing changes from cycle to cycle.
    const std::size_t self = q % kItems;
    hits += plane.any_with_indices(queries()[q++ % kQueries],
                                   [&](std::size_t i, const Item&) { return i == self; });
  }
  report(state, hits);
}
BENCHMARK(BM_PackedAnyWithIndices);

void BM_PackedBuild(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(packed_plane());
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_PackedBuild);

void BM_DynamicBuild(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(dynamic_plane());
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_DynamicBuild);

}  // namespace
