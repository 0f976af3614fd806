/*
 * Merges text boxes into a binary tree by a best-first search. The constructor indexes the input
 * boxes in a static tree and a dynamic one, and run() seeds the queue with the static root paired
 * with itself. Each popped entry is either a frontier, which is expanded into further entries, or
 * a concrete pair, which is dropped, set aside or merged. A merge adds a new element to the
 * dynamic tree and starts a search for its partners. When the queue is empty, the elements still
 * live become the roots; hitting a limit, a stop or an inconsistency returns an empty tree with a
 * status instead.
 */
#include "core/layout/analysis/text_hierarchy.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

#include "core/detail/dcheck.h"
#include "core/layout/analysis/spatial/best_entry.h"
#include "core/layout/analysis/spatial/best_queue.h"
#include "core/layout/analysis/spatial/dynamic_spatial_tree.h"
#include "core/layout/analysis/spatial/frontier_expansion.h"
#include "core/layout/analysis/spatial/group_bounds.h"
#include "core/layout/analysis/spatial/group_other_ledger.h"
#include "core/layout/analysis/spatial/node_stats.h"
#include "core/layout/analysis/spatial/spatial_node.h"
#include "core/utils/stop_flag.h"

namespace kordune {
namespace {

using spatial::BBoxId;
using spatial::BestEntry;
using spatial::BestQueue;
using spatial::DynamicSpatialTree;
using spatial::FrontierEntry;
using spatial::GroupHeapEntry;
using spatial::SpatialNode;

// Element ids stay below 2^31, as the queue packs them: the merges double the element count.
// The dynamic tree's node count, about twice the element count, stays within 32 bits too.
constexpr std::size_t kMaxBoxes = std::size_t{1} << 29;

constexpr double kMaxDouble = std::numeric_limits<double>::max();
// Inverted on purpose: the first finite box joined to it replaces all four sides, while a side
// that is NaN in every box keeps the value from here.
constexpr Rect kEmptyBox{kMaxDouble, kMaxDouble, -kMaxDouble, -kMaxDouble};

// The box a layout group gets: its elements' boxes folded into the empty box, in order.
Rect group_box(std::span<const Rect> element_boxes) {
  Rect box = kEmptyBox;
  for (const Rect& b : element_boxes) box = spatial::bbox_union(box, b);
  return box;
}

// Finite coordinates well inside the double range and no inverted box: the bounded group search
// relies on every sum and product of coordinates being finite and monotone.
bool geometry_is_tame(std::span<const TextBoxGeometry> boxes) {
  // Differences then stay within 2e150 and products of two differences within 4e300, below the
  // double maximum of about 1.8e308.
  constexpr double kLimit = 1e150;
  auto tame = [](double v) { return std::abs(v) <= kLimit; };  // false for NaN
  for (const TextBoxGeometry& box : boxes) {
    const Rect& r = box.bbox;
    if (!tame(r.x0) || !tame(r.y0) || !tame(r.x1) || !tame(r.y1)) return false;
    if (r.x0 > r.x1 || r.y0 > r.y1) return false;
  }
  return true;
}

TextHierarchy fallback(TextHierarchy result, HierarchyStatus status) {
  result.status = status;
  result.nodes.clear();
  result.roots.clear();
  // The size is kept, so the caller still finds one entry per input box. The queue peak is left as
  // it was set.
  result.index.assign(result.index.size(), -1);
  return result;
}

// Holds the state of one search. Elements are numbered with the input boxes first and the groups
// after them in merge order, and that number indexes all the per-element arrays.
class HierarchyBuilder {
 public:
  HierarchyBuilder(std::span<const TextBoxGeometry> boxes, const HierarchyLimits& limits,
                   HierarchySearch search)
      : n_(boxes.size()),
        max_pops_(limits.max_queue_pops),
        queue_(limits.max_queue_entries) {
    const bool bounded = search == HierarchySearch::kBounded ||
                         (search == HierarchySearch::kAuto && n_ >= kBoundedSearchMinBoxes);
    // Geometry that is not tame takes the plain search even when the bounded one was asked for;
    // from here on, the presence of the ledger is what selects the mode.
    if (bounded && geometry_is_tame(boxes)) {
      ledger_.emplace(static_cast<std::uint32_t>(n_));
    }
    // Needs at least one box, since 2 * 0 - 1 would wrap around; group_textboxes_exact returns
    // early for none. Three boxes give at most 3 + 2 = 5 elements.
    const std::size_t capacity = 2 * n_ - 1;  // n elements and at most n - 1 merges
    result_.index.assign(n_, -1);
    // One more than the elements, for the wrapper of a lone box: n = 1 ends with the leaf and its
    // wrapper.
    result_.nodes.reserve(capacity + 1);
    present_.reserve(capacity);
    done_.reserve(capacity);
    bboxes_.reserve(capacity);
    areas_.reserve(capacity);
    py_ids_.reserve(capacity);
    bbox_ids_.reserve(capacity);
    for (std::size_t i = 0; i < n_; ++i) {
      const Rect& b = boxes[i].bbox;
      HierarchyNode leaf;
      leaf.bbox = b;
      leaf.vertical = boxes[i].vertical;
      result_.nodes.push_back(leaf);
      present_.push_back(1);
      done_.push_back(0);
      bboxes_.push_back(b);
      areas_.push_back(spatial::bbox_area(b));
      py_ids_.push_back(i);
      bbox_ids_.push_back({b, i});
    }
    // Input boxes use 0..n-1 as ids, so the first group gets n, the same number as its node index.
    next_py_id_ = n_;
    std::vector<std::uint32_t> all(n_);
    std::iota(all.begin(), all.end(), 0U);
    initial_root_ = SpatialNode::build_range(bbox_ids_, std::move(all), initial_nodes_,
                                             &initial_parents_);
    initial_leaf_of_.assign(n_, spatial::kNoNode);
    initial_live_.resize(initial_nodes_.size());
    for (std::uint32_t node = 0; node < initial_nodes_.size(); ++node) {
      // Starts at the full element count; mark_done lowers it as input boxes are merged.
      initial_live_[node] = initial_nodes_[node].count;
      // Inner nodes have an empty element list, so each box is mapped to the one leaf that holds
      // it.
      for (std::uint32_t e : initial_nodes_[node].element_indices) initial_leaf_of_[e] = node;
    }
    dynamic_tree_ = DynamicSpatialTree::build(bbox_ids_);
    if (ledger_) dynamic_tree_.keep_history();
    // Entries are not removed from the queue when their elements are merged; this test lets the
    // queue recognise them as spent from the current done flags and live counts.
    queue_.set_stale_test(
        [](const void* self, const BestEntry& entry) {
          const auto* builder = static_cast<const HierarchyBuilder*>(self);
          return spatial::entry_is_spent(entry, builder->done_, builder->initial_live_);
        },
        this);
  }

  // The queue's stale test holds a pointer to this object, so a copy or a moved instance would
  // leave it pointing at the old one.
  HierarchyBuilder(const HierarchyBuilder&) = delete;
  HierarchyBuilder& operator=(const HierarchyBuilder&) = delete;

  TextHierarchy run() {
    const spatial::NodeStats& root = initial_nodes_[initial_root_].stats;
    // A missing second id means a single box: there is no pair to look for, the queue stays empty
    // and collect_roots wraps the box.
    if (root.second_min_py_id != spatial::kNoId) {
      // Pairing the root with itself covers every pair of input boxes with a single entry.
      const auto entry = FrontierEntry::new_initial(spatial::calc_dist_lower_bound(root, root),
                                                    root, root, initial_root_, initial_root_);
      if (entry) queue_.push(BestEntry(*entry));
    }
    std::size_t pops = 0;
    StopPoll stop;
    while (!queue_.empty()) {
      if (stop.step()) {
        result_.queue_peak = queue_.peak_size();
        return fallback(std::move(result_), HierarchyStatus::kStopped);
      }
      // Counted before the pop: with a limit of 5, a queue that empties after five pops succeeds,
      // and a sixth attempt ends the search.
      if (++pops > max_pops_) {
        KD_DTRACE("text hierarchy: search too long, boxes ordered without the flow");
        result_.queue_peak = queue_.peak_size();
        return fallback(std::move(result_), HierarchyStatus::kQueueLimit);
      }
      const BestEntry entry = queue_.pop();
      // Only frontiers are recorded here. Pairs are recorded in take_pair once they are about to
      // merge, so those dropped or set aside there stay out of the record.
      if (ledger_ && entry.kind() == spatial::EntryKind::kFrontier && !is_group_older(entry)) {
        ledger_->record_pop(entry);
      }
      if (entry.kind() == spatial::EntryKind::kFrontier) {
        spatial::GroupOtherLedger* ledger = ledger_ ? &*ledger_ : nullptr;
        spatial::FrontierBestParams params{initial_nodes_, initial_live_, dynamic_tree_,
                                           bboxes_,        areas_,        py_ids_,
                                           done_,          queue_,        bbox_ids_,
                                           ledger};
        expand_frontier_best(entry.frontier(), params);
      } else if (!take_pair(entry.pair())) {
        return fallback(std::move(result_), HierarchyStatus::kInconsistent);
      }
      // Checked after the whole entry has been handled, so it covers the pushes of an expansion, a
      // set-aside pair and a merge alike.
      if (queue_.overflowed()) {
        KD_DTRACE("text hierarchy: too many candidate pairs, boxes ordered without the flow");
        result_.queue_peak = queue_.peak_size();
        return fallback(std::move(result_), HierarchyStatus::kQueueLimit);
      }
    }
    collect_roots();
    result_.queue_peak = queue_.peak_size();
    return std::move(result_);
  }

 private:
  // A pair at the head of the queue: dropped, set aside or merged. False on an inconsistency.
  bool take_pair(GroupHeapEntry pair) {
    const std::uint32_t e1 = pair.elem1_idx;
    const std::uint32_t e2 = pair.elem2_idx;
    // One of the two has already joined a group, so the pair is obsolete; that is normal and not
    // an inconsistency.
    if (done_[e1] || done_[e2]) return true;
    // A blocked pair goes back once with the flag set. When it comes out again the flag skips the
    // overlap test and it merges, so no pair is set aside twice and the loop cannot cycle on it.
    if (!pair.skip_isany && has_blocker(e1, e2)) {
      pair.skip_isany = true;
      queue_.push(BestEntry(pair));
      return true;
    }
    if (ledger_) ledger_->record_pop(BestEntry(pair));
    return merge(e1, e2);
  }

  // Whether a third live element strictly overlaps the pair's union box. The dynamic tree
  // holds every element and skips subtrees whose elements are all merged.
  bool has_blocker(std::uint32_t e1, std::uint32_t e2) {
    const Rect u = spatial::bbox_union(bboxes_[e1], bboxes_[e2]);
    return dynamic_tree_.any_live_overlap(u, e1, e2, bbox_ids_);
  }

  void mark_done(std::uint32_t e) {
    done_[e] = 1;
    dynamic_tree_.mark_spent(e);
    // Groups have numbers from n up and live only in the dynamic tree, so the static counts do not
    // concern them.
    if (e >= n_) return;
    // Climbs from the box's leaf to the root, whose parent is kNoNode. With 20 boxes split 10/10
    // and then 5/5, merging one lowers the counts on its path from 5, 10 and 20 to 4, 9 and 19.
    for (std::uint32_t node = initial_leaf_of_[e]; node != spatial::kNoNode;
         node = initial_parents_[node]) {
      --initial_live_[node];
    }
  }

  bool merge(std::uint32_t e1, std::uint32_t e2) {
    mark_done(e1);
    mark_done(e2);
    // Each element may be consumed once. A pair of an element with itself also fails, at the
    // second check, because the first has just cleared the slot.
    if (!present_[e1]) {
      KD_DCHECK(false, "missing elem1");
      return false;
    }
    present_[e1] = 0;
    if (!present_[e2]) {
      KD_DCHECK(false, "missing elem2");
      return false;
    }
    present_[e2] = 0;
    const HierarchyNode& left = result_.nodes[e1];
    const HierarchyNode& right = result_.nodes[e2];
    HierarchyNode group;
    group.vertical = left.vertical || right.vertical;
    // Copies the boxes, and `left` and `right` are not used after the push_back below, which adds
    // to the vector they refer to.
    const Rect children_boxes[] = {left.bbox, right.bbox};
    group.bbox = group_box(children_boxes);
    group.child_count = 2;
    group.children = {e1, e2};

    const auto new_idx = static_cast<std::uint32_t>(result_.nodes.size());
    const std::uint64_t new_py_id = next_py_id_++;
    // The search works with the direct union, kept in bboxes_; the box folded from the empty one
    // goes into the result node only.
    const Rect new_bbox = spatial::bbox_union(bboxes_[e1], bboxes_[e2]);
    // These arrays grow together by one entry, so new_idx is valid in all of them. They must be
    // extended before the insert, which is given the new index along with bbox_ids_.
    result_.nodes.push_back(group);
    present_.push_back(1);
    bboxes_.push_back(new_bbox);
    areas_.push_back(spatial::bbox_area(new_bbox));
    py_ids_.push_back(new_py_id);
    done_.push_back(0);
    bbox_ids_.push_back({new_bbox, new_py_id});

    if (ledger_) dynamic_tree_.set_stamp(ledger_->now());
    const std::uint32_t group_leaf = dynamic_tree_.insert(new_idx, new_bbox, new_py_id, bbox_ids_);
    // Read after the insert, so that the root and its statistics already include the new group.
    const std::uint32_t root = dynamic_tree_.root();
    const spatial::NodeStats& leaf_stats = dynamic_tree_.nodes()[group_leaf].stats;
    const spatial::NodeStats& root_stats = dynamic_tree_.nodes()[root].stats;
    // The narrowing loses nothing: at most 2^29 boxes and their merges keep ids below 2^30.
    const auto group_id = static_cast<std::uint32_t>(new_py_id);
    const FrontierEntry search = FrontierEntry::new_group_other(
        spatial::calc_dist_lower_bound(leaf_stats, root_stats), group_id, new_idx, root_stats,
        group_leaf, root);
    // The plain mode queues the search of the new group against the whole tree directly. The
    // bounded mode hands that search to the ledger and queues an entry with a bound from the
    // group's own box and area instead.
    if (!ledger_) {
      queue_.push(BestEntry(search));
      return true;
    }
    ledger_->start(search, new_idx);
    queue_.push(BestEntry(FrontierEntry::new_group_older(
        spatial::group_pair_lower_bound(new_bbox, areas_.back(), root_stats), group_id, new_idx,
        root)));
    return true;
  }

  // The live elements, in index order, become the roots; a lone box is wrapped into a group.
  void collect_roots() {
    // Taken before the loop because wrappers are appended to nodes during it; they have no entry
    // in done_ or present_, and visiting them would read past the end of both.
    const std::size_t slots = result_.nodes.size();
    for (std::size_t i = 0; i < slots; ++i) {
      if (done_[i] || !present_[i]) continue;
      if (!result_.nodes[i].is_leaf()) {
        result_.roots.push_back(static_cast<std::uint32_t>(i));
        continue;
      }
      HierarchyNode wrapper;
      const Rect own[] = {result_.nodes[i].bbox};
      wrapper.bbox = group_box(own);
      wrapper.child_count = 1;
      // The second child stays kNoChild and child_count is 1, so child_ids() yields the lone box
      // only.
      wrapper.children = {static_cast<std::uint32_t>(i), kNoChild};
      result_.roots.push_back(static_cast<std::uint32_t>(result_.nodes.size()));
      result_.nodes.push_back(wrapper);
    }
  }

  // Entries the plain search has too: all but the bounded mode's own.
  static bool is_group_older(const BestEntry& entry) {
    if (entry.kind() != spatial::EntryKind::kFrontier) return false;
    const spatial::PairMode mode = entry.frontier().mode;
    return mode == spatial::PairMode::kGroupOlder || mode == spatial::PairMode::kOtherCheck;
  }

  std::size_t n_;
  std::size_t max_pops_;
  TextHierarchy result_;
  // merge sets done_ first and then expects present_ to be still set; the two disagreeing is what
  // makes a merge report an inconsistency.
  std::vector<std::uint8_t> present_;  // the slot still holds its element
  std::vector<std::uint8_t> done_;     // merged into a group
  std::vector<Rect> bboxes_;
  std::vector<double> areas_;
  std::vector<std::uint64_t> py_ids_;
  std::vector<BBoxId> bbox_ids_;
  std::uint64_t next_py_id_ = 0;
  std::vector<SpatialNode> initial_nodes_;
  // Filled by build_range, one entry per static node, and kNoNode for the root.
  std::vector<std::uint32_t> initial_parents_;
  std::vector<std::uint32_t> initial_leaf_of_;  // per input box
  std::vector<std::uint32_t> initial_live_;     // per static node: input boxes not yet merged
  std::uint32_t initial_root_ = 0;
  DynamicSpatialTree dynamic_tree_;
  BestQueue queue_;
  // Set in the bounded mode (tame geometry): the lazy GroupOther searches.
  std::optional<spatial::GroupOtherLedger> ledger_;
};

}  // namespace

TextHierarchy group_textboxes_exact(std::span<const TextBoxGeometry> boxes,
                                    const HierarchyLimits& limits, HierarchySearch search) {
  TextHierarchy result;
  // No boxes count as built, with no nodes and no roots.
  if (boxes.empty()) return result;
  if (boxes.size() > kMaxBoxes) {
    KD_DTRACE("text hierarchy: too many boxes, boxes ordered without the flow");
    // Sized here because fallback only overwrites the entries that exist, and the builder that
    // normally sizes the index is not run.
    result.index.assign(boxes.size(), -1);
    return fallback(std::move(result), HierarchyStatus::kQueueLimit);
  }
  return HierarchyBuilder(boxes, limits, search).run();
}

}  // namespace kordune
