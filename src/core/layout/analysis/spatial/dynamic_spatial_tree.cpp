/*
 * Builds the tree over the input boxes, then keeps it current as boxes are inserted and elements
 * are marked spent. The per-node vectors run parallel to nodes_, so a new node gets its entry in
 * all of them before it is used. Changes start at one leaf and climb the parent links, because an
 * inner node is recomputed from its two children. Marking spent alters only the live data, which
 * overlap searches read to skip subtrees. With history on, insertion also leaves stamped copies of
 * statistics and counts.
 */
#include "core/layout/analysis/spatial/dynamic_spatial_tree.h"

#include <algorithm>
#include <numeric>

namespace kordune::spatial {

void NodeExtent::add(const Rect& box) {
  const double w = box.x1 - box.x0;
  const double h = box.y1 - box.y0;
  // The running extreme must stay the first argument: std::max and std::min return the first when
  // the comparison is false, so a NaN in the box leaves the extreme as it was.
  max_x0 = std::max(max_x0, box.x0);
  max_y0 = std::max(max_y0, box.y0);
  min_x1 = std::min(min_x1, box.x1);
  min_y1 = std::min(min_y1, box.y1);
  max_w = std::max(max_w, w);
  max_h = std::max(max_h, h);
  // The area as the statistics compute it, height times width.
  min_area = std::min(min_area, h * w);
}

// An extent without boxes holds only infinities that lose every comparison, so merging it in
// changes nothing.
void NodeExtent::add(const NodeExtent& other) {
  max_x0 = std::max(max_x0, other.max_x0);
  max_y0 = std::max(max_y0, other.max_y0);
  min_x1 = std::min(min_x1, other.min_x1);
  min_y1 = std::min(min_y1, other.min_y1);
  max_w = std::max(max_w, other.max_w);
  max_h = std::max(max_h, other.max_h);
  min_area = std::min(min_area, other.min_area);
}

DynamicSpatialTree DynamicSpatialTree::build(std::span<const BBoxId> elements) {
  DynamicSpatialTree tree;
  // The empty tree keeps root_ at kNoNode; the first insert then creates the root leaf.
  if (elements.empty()) return tree;
  std::vector<std::uint32_t> all(elements.size());
  std::iota(all.begin(), all.end(), 0U);
  tree.root_ = SpatialNode::build_range(elements, std::move(all), tree.nodes_, &tree.parents_);
  tree.elem_leaf_.assign(elements.size(), 0);
  tree.rebuild_elem_leaf();
  tree.live_.assign(elements.size(), 1);
  // All elements start live, so a node's live count equals its element count.
  for (const SpatialNode& node : tree.nodes_) tree.live_count_.push_back(node.count);
  tree.live_min_.assign(tree.nodes_.size(), kNoLive);
  tree.live_max_.assign(tree.nodes_.size(), 0);
  tree.extent_.assign(tree.nodes_.size(), NodeExtent{});
  // Pre-order numbering puts every child after its parent.
  for (auto node = static_cast<std::uint32_t>(tree.nodes_.size()); node-- > 0;) {
    // Leaves read their element lists, while inner nodes read summaries that the backward walk has
    // already filled in.
    if (tree.nodes_[node].is_leaf()) {
      tree.summarize_leaf(node, elements);
    } else {
      tree.summarize_inner(node);
    }
  }
  return tree;
}

void DynamicSpatialTree::keep_history() {
  keep_history_ = true;
  history_.assign(nodes_.size(), {});
  // UINT32_MAX means not split yet. Nodes that are already inner get 0, so leaf_at is false for
  // them at every stamp.
  split_stamp_.assign(nodes_.size(), UINT32_MAX);
  for (std::uint32_t node = 0; node < nodes_.size(); ++node) {
    if (!nodes_[node].is_leaf()) split_stamp_[node] = 0;
    record(node);
  }
}

// Keeps at most one version per node and stamp: changes at stamps 3, 3 and 5 leave two versions,
// the first holding the later state of stamp 3. Stamps must not go backwards, since version_at
// searches the list as sorted.
void DynamicSpatialTree::record(std::uint32_t node) {
  if (!keep_history_) return;
  if (node >= history_.size()) {
    history_.resize(node + 1);
    split_stamp_.resize(node + 1, UINT32_MAX);
  }
  const SpatialNode& n = nodes_[node];
  const NodeVersion version{stamp_, n.count, n.stats.bbox, n.stats.min_w, n.stats.min_h,
                            n.stats.max_area};
  std::vector<NodeVersion>& versions = history_[node];
  if (!versions.empty() && versions.back().stamp == stamp_) {
    versions.back() = version;
  } else {
    versions.push_back(version);
  }
}

const NodeVersion& DynamicSpatialTree::version_at(std::uint32_t node, std::uint32_t stamp) const {
  const std::vector<NodeVersion>& versions = history_[node];
  // Finds the first version stamped after the one asked for; the version before it is the answer.
  // With versions at 0, 3 and 7, stamp 5 gives the one from 3 and stamp 7 the one from 7.
  auto later = std::upper_bound(versions.begin(), versions.end(), stamp,
                                [](std::uint32_t s, const NodeVersion& v) { return s < v.stamp; });
  return later == versions.begin() ? versions.front() : *(later - 1);
}

bool DynamicSpatialTree::leaf_at(std::uint32_t node, std::uint32_t stamp) const {
  // A node split at stamp 5 counts as a leaf at 4 but as an inner node at 5.
  return split_stamp_[node] > stamp;
}

// Must run right after the node is appended to nodes_, once per node, because the last slot of
// extent_ is taken as the new node's index.
void DynamicSpatialTree::append_summaries(const LeafElements& list,
                                          std::span<const BBoxId> elements) {
  live_count_.push_back(live_in(list));
  live_min_.push_back(kNoLive);
  live_max_.push_back(0);
  extent_.push_back(NodeExtent{});
  summarize_leaf(static_cast<std::uint32_t>(extent_.size() - 1), elements);
}

void DynamicSpatialTree::summarize_leaf(std::uint32_t leaf, std::span<const BBoxId> elements) {
  NodeExtent extent;
  // Spent elements stay in the extent; only the live range leaves them out.
  for (std::uint32_t e : nodes_[leaf].element_indices) extent.add(elements[e].bbox);
  extent_[leaf] = extent;
  refresh_live_range(leaf);
}

// Scans the whole leaf again, since the next smallest or largest live index cannot be told from
// the old range once an element is spent. An empty range stays kNoLive and 0, which min and max in
// summarize_inner pass over without a special case.
void DynamicSpatialTree::refresh_live_range(std::uint32_t leaf) {
  std::uint32_t lo = kNoLive;
  std::uint32_t hi = 0;
  for (std::uint32_t e : nodes_[leaf].element_indices) {
    if (e >= live_.size() || !live_[e]) continue;
    lo = std::min(lo, e);
    hi = std::max(hi, e);
  }
  live_min_[leaf] = lo;
  live_max_[leaf] = hi;
}

// Both children must be up to date first, so callers work from the bottom up.
void DynamicSpatialTree::summarize_inner(std::uint32_t node) {
  const SpatialNode& inner = nodes_[node];
  const std::uint32_t left = inner.left_child;
  const std::uint32_t right = inner.right_child;
  live_count_[node] = live_count_[left] + live_count_[right];
  live_min_[node] = std::min(live_min_[left], live_min_[right]);
  live_max_[node] = std::max(live_max_[left], live_max_[right]);
  NodeExtent extent = extent_[left];
  extent.add(extent_[right]);
  extent_[node] = extent;
}

void DynamicSpatialTree::rebuild_elem_leaf() {
  for (std::uint32_t node = 0; node < nodes_.size(); ++node) {
    if (!nodes_[node].is_leaf()) continue;
    for (std::uint32_t element : nodes_[node].element_indices) {
      if (element < elem_leaf_.size()) elem_leaf_[element] = node;
    }
  }
}

void DynamicSpatialTree::set_elem_leaf(std::uint32_t element, std::uint32_t leaf) {
  // Indices skipped by the resize get kNoNode, which makes contains_elem answer false for them.
  if (element >= elem_leaf_.size()) elem_leaf_.resize(element + 1, kNoNode);
  elem_leaf_[element] = leaf;
}

std::uint32_t DynamicSpatialTree::live_in(const LeafElements& list) const {
  std::uint32_t count = 0;
  for (std::uint32_t e : list) count += (e < live_.size() && live_[e]) ? 1 : 0;
  return count;
}

std::uint32_t DynamicSpatialTree::insert(std::uint32_t element, const Rect& bbox,
                                         std::uint64_t id, std::span<const BBoxId> elements) {
  const NodeStats own = NodeStats::from_bbox_and_id(bbox, id);
  if (element >= live_.size()) live_.resize(element + 1, 0);
  // Set before any summary is made, because live_in and refresh_live_range count only elements
  // flagged here.
  live_[element] = 1;
  if (nodes_.empty()) {
    SpatialNode leaf;
    leaf.stats = own;
    leaf.element_indices.push_back(element);
    leaf.count = 1;
    nodes_.push_back(leaf);
    parents_.push_back(kNoNode);
    append_summaries(leaf.element_indices, elements);
    root_ = 0;
    set_elem_leaf(element, 0);
    record(0);
    return 0;
  }
  std::uint32_t leaf = choose_leaf(bbox);
  SpatialNode& chosen = nodes_[leaf];
  chosen.element_indices.push_back(element);
  chosen.count = static_cast<std::uint32_t>(chosen.element_indices.size());
  chosen.stats = NodeStats::merge(chosen.stats, own);
  ++live_count_[leaf];
  live_min_[leaf] = std::min(live_min_[leaf], element);
  live_max_[leaf] = std::max(live_max_[leaf], element);
  extent_[leaf].add(bbox);
  record(leaf);
  // The split appends to nodes_ and may move its storage, so the reference chosen must not be used
  // after this call.
  if (chosen.element_indices.size() > kMaxLeafElements) {
    leaf = split_leaf(leaf, element, elements);
  }
  set_elem_leaf(element, leaf);
  // A leaf that was split has become the parent of the returned leaf, so the climb starts there
  // and goes on to the root.
  update_ancestors(leaf);
  return leaf;
}

// Goes down greedily to the child whose box grows least: growths of 12 on the left and 5 on the
// right lead right. The tree must not be empty.
std::uint32_t DynamicSpatialTree::choose_leaf(const Rect& bbox) const {
  std::uint32_t node = root_;
  while (!nodes_[node].is_leaf()) {
    const SpatialNode& inner = nodes_[node];
    const double left_growth = bbox_expand_area(nodes_[inner.left_child].stats.bbox, bbox);
    const double right_growth = bbox_expand_area(nodes_[inner.right_child].stats.bbox, bbox);
    // Ties and NaN growth go left.
    node = left_growth > right_growth ? inner.right_child : inner.left_child;
  }
  return node;
}

std::uint32_t DynamicSpatialTree::split_leaf(std::uint32_t leaf, std::uint32_t element,
                                             std::span<const BBoxId> elements) {
  // A copy, because the leaf's own list is cleared next and appending nodes may move the leaf
  // itself.
  const LeafElements taken = nodes_[leaf].element_indices;
  nodes_[leaf].element_indices.clear();
  // One slot more than a leaf may keep, for the element that caused the split.
  std::array<std::uint32_t, kMaxLeafElements + 1> list{};
  std::copy(taken.begin(), taken.end(), list.begin());
  const std::span<std::uint32_t> sorted(list.data(), taken.size());
  sort_by_centre(elements, nodes_[leaf].stats.bbox, sorted, sort_scratch_);
  // With 9 elements the left half gets 4 and the right half 5.
  const std::size_t mid = sorted.size() / 2;
  const std::span<const std::uint32_t> left_half = sorted.first(mid);
  const std::span<const std::uint32_t> right_half = sorted.subspan(mid);

  SpatialNode left;
  left.stats = stats_of_elements(elements, left_half);
  left.element_indices.assign(left_half);
  left.count = static_cast<std::uint32_t>(left_half.size());
  SpatialNode right;
  right.stats = stats_of_elements(elements, right_half);
  right.element_indices.assign(right_half);
  right.count = static_cast<std::uint32_t>(right_half.size());

  const auto left_index = static_cast<std::uint32_t>(nodes_.size());
  const auto right_index = left_index + 1;
  nodes_.push_back(left);
  parents_.push_back(leaf);
  append_summaries(left.element_indices, elements);
  nodes_.push_back(right);
  parents_.push_back(leaf);
  append_summaries(right.element_indices, elements);

  // Taken only now, after both appends, since either could have moved the storage. The leaf keeps
  // its index and its parent, so the links above it stay right.
  SpatialNode& split = nodes_[leaf];
  split.left_child = left_index;
  split.right_child = right_index;
  split.stats = NodeStats::merge(left.stats, right.stats);
  split.count = left.count + right.count;
  summarize_inner(leaf);
  record(left_index);
  record(right_index);
  record(leaf);
  // Equal to the current stamp, so leaf_at already reports an inner node for it.
  if (keep_history_) split_stamp_[leaf] = stamp_;
  for (std::uint32_t e : left_half) set_elem_leaf(e, left_index);
  for (std::uint32_t e : right_half) set_elem_leaf(e, right_index);
  return left.element_indices.contains(element) ? left_index : right_index;
}

void DynamicSpatialTree::update_ancestors(std::uint32_t leaf) {
  for (std::uint32_t node = parents_[leaf]; node != kNoNode; node = parents_[node]) {
    SpatialNode& inner = nodes_[node];
    const SpatialNode& left = nodes_[inner.left_child];
    const SpatialNode& right = nodes_[inner.right_child];
    inner.stats = NodeStats::merge(left.stats, right.stats);
    inner.count = left.count + right.count;
    summarize_inner(node);
    record(node);
  }
}

void DynamicSpatialTree::mark_spent(std::uint32_t element) {
  // The guard keeps a second call from lowering the live count twice.
  if (element >= live_.size() || !live_[element]) return;
  live_[element] = 0;
  const std::uint32_t leaf = elem_leaf_[element];
  --live_count_[leaf];
  refresh_live_range(leaf);
  // Statistics, element counts and extents still include the spent element, so nothing is recorded
  // in the history.
  for (std::uint32_t at = parents_[leaf]; at != kNoNode; at = parents_[at]) summarize_inner(at);
}

bool DynamicSpatialTree::any_live_overlap(const Rect& query, std::uint32_t skip1,
                                          std::uint32_t skip2,
                                          std::span<const BBoxId> elements) const {
  return count_live_overlaps(query, skip1, skip2, 1, elements) != 0;
}

// Walks down from the root and stops as soon as enough matches are found; enough must be at least
// 1. The stack is a member that keeps its capacity between calls, so only one search may run on a
// tree at a time.
std::uint32_t DynamicSpatialTree::count_live_overlaps(const Rect& query, std::uint32_t skip1,
                                                      std::uint32_t skip2, std::uint32_t enough,
                                                      std::span<const BBoxId> elements) const {
  auto overlaps = [&](const Rect& b) {
    // Strict on all sides: x ranges 0 to 5 and 5 to 9 only touch, as 5 < 5 fails.
    return b.x0 < query.x1 && query.x0 < b.x1 && b.y0 < query.y1 && query.y0 < b.y1;
  };
  if (nodes_.empty()) return 0;
  std::uint32_t found = 0;
  search_stack_.clear();
  search_stack_.push_back(root_);
  while (!search_stack_.empty()) {
    const std::uint32_t id = search_stack_.back();
    search_stack_.pop_back();
    const SpatialNode& node = nodes_[id];
    // A node's box holds every box under it that has no NaN, and only such boxes can overlap.
    if (live_count_[id] == 0 || !overlaps(node.stats.bbox)) continue;
    if (!node.is_leaf()) {
      // The right child goes on first so that the left one is searched first.
      search_stack_.push_back(node.right_child);
      search_stack_.push_back(node.left_child);
      continue;
    }
    for (std::uint32_t e : node.element_indices) {
      // The counter comes last in the condition, so it rises only for an element that passed all
      // the other tests.
      if (live_[e] && e != skip1 && e != skip2 && overlaps(elements[e].bbox) && ++found >= enough) {
        return found;
      }
    }
  }
  return found;
}

// Climbs from the element's leaf, so the cost follows the depth of the tree, not its size. Spent
// elements are still found, as their leaf entry is kept.
bool DynamicSpatialTree::contains_elem(std::uint32_t node, std::uint32_t element) const {
  if (element >= elem_leaf_.size()) return false;
  for (std::uint32_t at = elem_leaf_[element]; at != kNoNode; at = parents_[at]) {
    if (at == node) return true;
  }
  return false;
}

}  // namespace kordune::spatial
