// Grouping by tolerance: distinct key values that chain (each within the tolerance of the one
// before it) form one cluster, and objects are grouped by the cluster of their key. Edges,
// words and lines of text all use it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/layout/table/table_objects.h"
#include "core/layout/table/word_obj.h"

namespace kordune::table {

// Sorted values (NaN last) cut into chains: a value joins the chain of the value just before
// it when it is at most that value plus the tolerance. With fewer than two values or a
// tolerance of exactly 0 every value is a chain of its own; a NaN always starts a chain.
std::vector<std::vector<double>> cluster_list(std::vector<double> values, double tolerance);

// The cluster of each key value, numbered from 0 in ascending key order. Equal numbers (-0 and
// +0 alike) share a key, and so do all NaNs.
class ClusterMap {
 public:
  std::optional<std::size_t> lookup(double value) const;

 private:
  friend ClusterMap make_cluster_dict(std::vector<double> values, double tolerance);
  std::vector<std::pair<double, std::size_t>> entries_;  // distinct keys, ascending, NaN last
};

ClusterMap make_cluster_dict(std::vector<double> values, double tolerance);

// For each value (in input order), the index of its cluster; indices count from 0 in
// ascending key order and are dense. NaN keys form one cluster after all others.
std::vector<std::size_t> cluster_ids(std::span<const double> keys, double tolerance);

// Groups objects by the cluster of key(object). Without `preserve_order` the groups come in
// ascending key order, one per cluster, members in input order; with it the groups follow the
// input, one per run of adjacent objects of one cluster. Objects are copied into the groups
// (pass pointers to group references).
template <class T, class KeyFn>
std::vector<std::vector<T>> cluster_objects(std::span<const T> objects, KeyFn&& key,
                                            double tolerance, bool preserve_order) {
  std::vector<std::vector<T>> groups;
  if (objects.empty()) return groups;
  std::vector<double> keys;
  keys.reserve(objects.size());
  for (const T& object : objects) keys.push_back(key(object));
  const std::vector<std::size_t> ids = cluster_ids(keys, tolerance);
  if (preserve_order) {
    for (std::size_t i = 0; i < objects.size(); ++i) {
      if (i == 0 || ids[i] != ids[i - 1]) groups.emplace_back();
      groups.back().push_back(objects[i]);
    }
    return groups;
  }
  std::size_t count = 0;
  for (std::size_t id : ids) count = id + 1 > count ? id + 1 : count;
  groups.resize(count);
  for (std::size_t i = 0; i < objects.size(); ++i) groups[ids[i]].push_back(objects[i]);
  return groups;
}

template <class T, class KeyFn>
std::vector<std::vector<T>> cluster_objects(const std::vector<T>& objects, KeyFn&& key,
                                            double tolerance, bool preserve_order) {
  return cluster_objects(std::span<const T>(objects), key, tolerance, preserve_order);
}

// The union box of words or characters (smallest x0 and top, largest x1 and bottom; NaN sides
// are passed over). No items give (+inf, +inf, -inf, -inf).
BBox bbox_from_words(std::span<const WordObj* const> words);
BBox bbox_from_chars(std::span<const CharObj* const> chars);

}  // namespace kordune::table
