#include "core/layout/table/detail/edge_groups.h"

#include <algorithm>
#include <boost/pending/disjoint_sets.hpp>
#include <numeric>

#include "core/layout/table/detail/id_set.h"

namespace kordune::table::detail {
namespace {

// Counts of active vertical edges by id, for the tests of one query in O(log n).
class ActiveCounts {
 public:
  explicit ActiveCounts(std::size_t size) : tree_(size + 1, 0) {}

  void add(std::size_t id, std::int64_t delta) {
    for (std::size_t i = id + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
  }
  // Active ids in [lo, hi).
  std::uint64_t count(std::size_t lo, std::size_t hi) const {
    return static_cast<std::uint64_t>(prefix(hi) - prefix(lo));
  }

 private:
  std::int64_t prefix(std::size_t end) const {
    std::int64_t sum = 0;
    for (std::size_t i = end; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
  }
  std::vector<std::int64_t> tree_;
};

// The active vertical edges, in id (x0) order, cut into runs of consecutive members known to
// be in one group: a query joins every member of its id range, but it visits only the first
// member and the runs' first members, and leaves the range one run. Inserting or removing a
// member may cut a run (its successor starts a new one), so each query visits O(1) members
// beyond the runs it merges.
class ActiveRuns {
 public:
  explicit ActiveRuns(std::size_t size) : members_(size), run_starts_(size) {}

  void insert(std::size_t id) {
    members_.insert(id);
    run_starts_.insert(id);
    cut_after(id);
  }

  void erase(std::size_t id) {
    if (!members_.contains(id)) return;
    members_.erase(id);
    if (run_starts_.contains(id)) {
      run_starts_.erase(id);
      cut_after(id);
    }
  }

  // Calls join(id) for one member of each run that meets [lo, hi), then makes the members of
  // [lo, hi) one run.
  template <class Join>
  void join_range(std::size_t lo, std::size_t hi, Join&& join) {
    const std::size_t first = members_.next(lo);
    if (first >= hi) return;
    join(first);
    for (std::size_t s = run_starts_.next(first + 1); s < hi; s = run_starts_.next(s + 1)) {
      join(s);
      run_starts_.erase(s);
    }
  }

 private:
  // The member after `id` no longer follows the member it followed, so it starts a run.
  void cut_after(std::size_t id) {
    const std::size_t successor = members_.next(id + 1);
    if (successor != IdSet::kNone) run_starts_.insert(successor);
  }

  IdSet members_;
  IdSet run_starts_;
};

}  // namespace

EdgeGroups group_edges(const EdgeStore& store, std::span<const Event> events, double x_tol,
                       double y_tol) {
  const std::size_t nv = store.v.size();
  const std::size_t nh = store.h.size();
  // Nodes: vertical edge i is node i, horizontal edge j is node nv + j.
  boost::disjoint_sets_with_storage<> sets(nv + nh);
  ActiveRuns runs(nv);
  ActiveCounts counts(nv);
  std::vector<std::uint64_t> h_tests(nh, 0);
  for (const Event& event : events) {
    const std::size_t id = event.idx;
    switch (event.kind) {
      case EventKind::AddV:
        if (!can_meet(store.v[id], y_tol)) break;
        runs.insert(id);
        counts.add(id, 1);
        break;
      case EventKind::RemoveV:
        if (!can_meet(store.v[id], y_tol)) break;
        runs.erase(id);
        counts.add(id, -1);
        break;
      case EventKind::QueryH: {
        const auto [lo, hi] = v_range(store.v, store.h[id], x_tol);
        h_tests[id] = counts.count(lo, hi);
        runs.join_range(lo, hi, [&](std::size_t v) { sets.union_set(v, nv + id); });
        break;
      }
    }
  }

  EdgeGroups groups;
  groups.v_group.resize(nv);
  groups.h_group.resize(nh);
  std::vector<std::uint32_t> number(nv + nh, UINT32_MAX);  // by root node
  auto group_of = [&](std::size_t node) {
    std::uint32_t& n = number[sets.find_set(node)];
    if (n == UINT32_MAX) {
      n = static_cast<std::uint32_t>(groups.tests.size());
      groups.tests.push_back(0);
    }
    return n;
  };
  for (std::size_t i = 0; i < nv; ++i) groups.v_group[i] = group_of(i);
  for (std::size_t j = 0; j < nh; ++j) {
    groups.h_group[j] = group_of(nv + j);
    groups.tests[groups.h_group[j]] += h_tests[j];
  }
  return groups;
}

std::vector<bool> groups_within(std::span<const std::uint64_t> tests, std::uint64_t budget) {
  std::vector<std::uint32_t> order(tests.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return tests[a] < tests[b]; });
  std::vector<bool> within(tests.size(), false);
  std::uint64_t taken = 0;
  for (std::uint32_t g : order) {
    if (tests[g] > budget - taken) break;
    taken += tests[g];
    within[g] = true;
  }
  return within;
}

}  // namespace kordune::table::detail
