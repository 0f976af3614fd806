/*
 * Sorts coordinate values with NaN last and cuts the sorted run wherever a value lies more than
 * the tolerance beyond its predecessor. The result is either the chains of values or a cluster
 * number for each input position, and the lookup map is built from those numbers. Two helpers also
 * take the union box of words or characters.
 */
#include "core/layout/table/clustering.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "core/layout/table/detail/float_order.h"

namespace kordune::table {
namespace {

// Whether `value` continues the chain whose last value is `previous`.
bool chains(double previous, double value, double tolerance) {
  // Only neighbours are compared, so a chain can grow wider than the tolerance: 0, 2, 4 with
  // tolerance 2 all join. A comparison with NaN is false, which cuts the chain there.
  return tolerance != 0.0 && value <= previous + tolerance;
}

// The smallest box around all the objects (x0, top, x1, bottom); inverted infinities for none.
template <class Obj>
BBox bbox_of(std::span<const Obj* const> objects) {
  BBox box{kInf, kInf, -kInf, -kInf};
  for (const Obj* object : objects) {
    box.x0 = std::fmin(box.x0, object->x0);
    box.top = std::fmin(box.top, object->top);
    box.x1 = std::fmax(box.x1, object->x1);
    box.bottom = std::fmax(box.bottom, object->bottom);
  }
  return box;
}

}  // namespace

std::vector<std::vector<double>> cluster_list(std::vector<double> values, double tolerance) {
  std::stable_sort(values.begin(), values.end(), detail::less_nan_last);
  std::vector<std::vector<double>> chains_out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Repeated values are not merged here: at tolerance 0 two 5s give two chains, while
    // cluster_ids gives both one number.
    if (i == 0 || values.size() < 2 || !chains(values[i - 1], values[i], tolerance)) {
      chains_out.emplace_back();
    }
    chains_out.back().push_back(values[i]);
  }
  return chains_out;
}

std::vector<std::size_t> cluster_ids(std::span<const double> keys, double tolerance) {
  // Positions are sorted instead of values so that ids can be written back in input order: keys
  // 10, 3, 5, 3 with tolerance 2 give ids 1, 0, 0, 0.
  std::vector<std::size_t> order(keys.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return detail::less_nan_last(keys[a], keys[b]);
  });
  std::vector<std::size_t> ids(keys.size());
  std::size_t cluster = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const double value = keys[order[i]];
    if (i > 0) {
      // Duplicates collapse into one key; distinct keys chain by their difference.
      const double previous = keys[order[i - 1]];
      if (!detail::same_key(previous, value) && !chains(previous, value, tolerance)) ++cluster;
    }
    ids[order[i]] = cluster;
  }
  return ids;
}

ClusterMap make_cluster_dict(std::vector<double> values, double tolerance) {
  const std::vector<std::size_t> ids = cluster_ids(values, tolerance);
  ClusterMap map;
  map.entries_.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) map.entries_.emplace_back(values[i], ids[i]);
  std::sort(map.entries_.begin(), map.entries_.end(), [](const auto& a, const auto& b) {
    return detail::less_nan_last(a.first, b.first);
  });
  // Equal keys carry the same id, so it does not matter which duplicate survives.
  map.entries_.erase(std::unique(map.entries_.begin(), map.entries_.end(),
                                 [](const auto& a, const auto& b) {
                                   return detail::same_key(a.first, b.first);
                                 }),
                     map.entries_.end());
  return map;
}

std::optional<std::size_t> ClusterMap::lookup(double value) const {
  auto it = std::lower_bound(
      entries_.begin(), entries_.end(), value,
      [](const auto& entry, double v) { return detail::less_nan_last(entry.first, v); });
  // lower_bound stops at the first key not below the value; a value between two keys of one
  // cluster still gives nullopt.
  if (it == entries_.end() || !detail::same_key(it->first, value)) return std::nullopt;
  return it->second;
}

BBox bbox_from_words(std::span<const WordObj* const> words) { return bbox_of(words); }

BBox bbox_from_chars(std::span<const CharObj* const> chars) { return bbox_of(chars); }

}  // namespace kordune::table
