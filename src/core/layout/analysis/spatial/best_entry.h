// Entries of the hierarchy's best-first queue and the distance arithmetic that orders them.
//
// A concrete pair (`GroupHeapEntry`) names two elements and their distance: the area of their
// union box minus both areas. A frontier entry (`FrontierEntry`) pairs a node of one of the
// spatial trees with itself or with another node and carries a lower bound of the distance of
// every element pair under it. Both are stored in the queue as one compact `BestEntry`.
//
// Order: entries come out by (set aside, distance key, first id, second id, kind), each
// ascending, with a frontier entry before a pair. Distances are compared as the signed integer
// keys of `f64_total_key`, so every float (NaN included) has a fixed place.
//
// Element ids equal element indices and stay below 2^31 (the hierarchy refuses larger inputs),
// so the queue packs both ids and the kind into one word; the sentinel id never reaches an
// entry.
#pragma once

#include <cstdint>
#include <optional>

#include "core/layout/analysis/spatial/node_stats.h"
#include "core/utils/geometry.h"

namespace kordune::spatial {

enum class EntryKind : std::uint8_t { kFrontier = 0, kPair = 1 };

// InitialIJ: pairs among the input boxes, searched in the static tree. GroupOther: one group
// against every other element, searched in the dynamic tree. GroupOlder: one group against the
// elements made before it, searched in the dynamic tree with bounds taken from the group's own
// box. OtherCheck: a reminder, just before the pair (old group, young group) would come out, to
// see whether the old group's GroupOther search pushed it (group_search.h).
enum class PairMode : std::uint8_t {
  kInitialIJ = 0,
  kGroupOther = 1,
  kGroupOlder = 2,
  kOtherCheck = 3,
};

struct GroupHeapEntry {
  std::int64_t dist = 0;
  std::uint32_t id1 = 0;
  std::uint32_t id2 = 0;
  std::uint32_t elem1_idx = 0;  // becomes the first child of the group a merge makes
  std::uint32_t elem2_idx = 0;
  bool skip_isany = false;  // found blocked and set aside
};

struct FrontierEntry {
  PairMode mode = PairMode::kInitialIJ;  // kInitialIJ searches the static tree, else the dynamic
  std::uint32_t group_idx = 0;           // GroupOther: the group (its id is lb_id1)
  std::int64_t lb_dist = 0;
  std::uint32_t lb_id1 = 0;
  std::uint32_t lb_id2 = 0;
  std::uint32_t node_a = 0;
  std::uint32_t node_b = 0;
  // GroupOlder and OtherCheck entries of a group whose every pair is blocked are set aside
  // like the pairs they stand for.
  bool set_aside = false;

  // A node with itself gives no entry when it holds a single element.
  static std::optional<FrontierEntry> new_initial(std::int64_t lb_dist, const NodeStats& a,
                                                  const NodeStats& b, std::uint32_t node_a,
                                                  std::uint32_t node_b);
  static FrontierEntry new_group_other(std::int64_t lb_dist, std::uint32_t group_id,
                                       std::uint32_t group_idx, const NodeStats& b,
                                       std::uint32_t node_a, std::uint32_t node_b);
  // Ids (group_id, 0): the entry comes no later than any pair of the group it stands for.
  static FrontierEntry new_group_older(std::int64_t lb_dist, std::uint32_t group_id,
                                       std::uint32_t group_idx, std::uint32_t node);
  // The key parts of the pair (old, young) itself: the entry comes just before that pair. The
  // young element's index goes in both nodes.
  static FrontierEntry new_other_check(std::int64_t dist, std::uint32_t old_id,
                                       std::uint32_t old_idx, std::uint32_t young_id,
                                       std::uint32_t young_idx);
};

// An entry's place in the queue order as a value of its own: (set aside, distance key, the
// packed ids and kind), compared member by member.
struct OrderKey {
  bool skip = false;
  std::int64_t dist = 0;
  std::uint64_t tie = 0;

  static constexpr OrderKey smallest() { return {false, INT64_MIN, 0}; }
  friend auto operator<=>(const OrderKey&, const OrderKey&) = default;
};

class BestEntry {
 public:
  BestEntry() = default;
  explicit BestEntry(const GroupHeapEntry& pair);
  explicit BestEntry(const FrontierEntry& frontier);

  EntryKind kind() const { return static_cast<EntryKind>(tie_ & 1); }
  bool skip_isany() const { return skip_isany_; }
  std::int64_t dist() const { return dist_; }  // dist or lb_dist
  OrderKey order_key() const { return {skip_isany_, dist_, tie_}; }
  GroupHeapEntry pair() const;
  FrontierEntry frontier() const;

  // Whether `a` comes out of the queue before `b`.
  friend bool comes_before(const BestEntry& a, const BestEntry& b) {
    if (a.skip_isany_ != b.skip_isany_) return !a.skip_isany_;
    if (a.dist_ != b.dist_) return a.dist_ < b.dist_;
    return a.tie_ < b.tie_;
  }

 private:
  static constexpr std::uint64_t kId2Mask = 0x7fff'ffff;  // ids stay below 2^31

  std::uint32_t id1() const { return static_cast<std::uint32_t>(tie_ >> 32); }
  std::uint32_t id2() const { return static_cast<std::uint32_t>((tie_ >> 1) & kId2Mask); }

  std::int64_t dist_ = 0;  // dist or lb_dist
  // The rest of the order in one word: id1 (or lb_id1) above id2 (or lb_id2) above the kind.
  std::uint64_t tie_ = 0;
  std::uint32_t first_ = 0;   // elem1_idx or node_a
  std::uint32_t second_ = 0;  // elem2_idx or node_b
  std::uint32_t group_idx_ = 0;
  PairMode mode_ = PairMode::kInitialIJ;
  bool skip_isany_ = false;
};

// The distance key of two elements: fma(union width, union height, -area_a) - area_b, so the
// first element's area goes into the fused step.
std::int64_t dist_key_from_geom(const Rect& a, double area_a, const Rect& b, double area_b);

// A lower bound of the distance key of every pair with one element under `a` and one under `b`
// (or both under `a` when `a` and `b` are one node).
std::int64_t calc_dist_lower_bound(const NodeStats& a, const NodeStats& b);

}  // namespace kordune::spatial
