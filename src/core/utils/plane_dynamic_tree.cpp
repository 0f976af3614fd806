/*
 * Stores boxes in a Boost.Geometry R*-tree and walks it with a visitor of its own. Insertion,
 * removal and queries all turn a box into an envelope through the same function, so an entry can
 * be found again from the box it came with. A walk only narrows the candidates: touching envelopes
 * pass, and the callback decides what counts as a hit and when to stop. Boxes with NaN are turned
 * away before they reach the tree.
 */
#include "core/utils/plane_dynamic_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <boost/geometry.hpp>
#include <boost/geometry/index/detail/rtree/utilities/view.hpp>
#include <boost/geometry/index/rtree.hpp>

namespace kordune {
namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

using Point = bg::model::point<double, 2, bg::cs::cartesian>;
using Envelope = bg::model::box<Point>;
using Entry = std::pair<Envelope, std::size_t>;
constexpr std::size_t kMaxNodeEntries = 16;
using Tree = bgi::rtree<Entry, bgi::rstar<kMaxNodeEntries>>;

bool has_nan(const PlaneDynamicTree::Box& box) {
  return std::isnan(box[0]) || std::isnan(box[1]) || std::isnan(box[2]) || std::isnan(box[3]);
}

// Infinite coordinates are pulled in to the largest finite ones: the order of coordinates, and
// so every overlap the walk relies on, is kept, while the tree's area arithmetic stays finite
// far more often.
double finite(double v) {
  constexpr double kLimit = std::numeric_limits<double>::max();
  return std::clamp(v, -kLimit, kLimit);
}

// Ordering the corners matters for inverted boxes: {5, 1, 2, 4} becomes (2, 1) to (5, 4), a proper
// region for the tree.
Envelope envelope_of(const PlaneDynamicTree::Box& box) {
  return Envelope(Point(finite(std::min(box[0], box[2])), finite(std::min(box[1], box[3]))),
                  Point(finite(std::max(box[0], box[2])), finite(std::max(box[1], box[3]))));
}

// Closed comparisons keep overlaps that clamping shrinks to a point: two ranges from the largest
// double to infinity both become that single value and still meet.
bool meets(const Envelope& a, const Envelope& b) {
  return a.max_corner().get<0>() >= b.min_corner().get<0>() &&
         b.max_corner().get<0>() >= a.min_corner().get<0>() &&
         a.max_corner().get<1>() >= b.min_corner().get<1>() &&
         b.max_corner().get<1>() >= a.min_corner().get<1>();
}

// A depth-first walk over the tree's nodes that can stop at the first accepted entry. The
// library's own query either collects every hit or keeps a heap-allocated stack, and recursion
// here is bounded by the tree's height.
template <class MembersHolder>
class StoppableWalk : public MembersHolder::visitor_const {
 public:
  using InternalNode = typename MembersHolder::internal_node;
  using Leaf = typename MembersHolder::leaf;

  StoppableWalk(const Envelope& query, bool (*visit)(void*, std::size_t), void* context)
      : query_(query), visit_(visit), context_(context) {}

  void operator()(const InternalNode& node) {
    for (const auto& child : bgi::detail::rtree::elements(node)) {
      // A nested visit may have set the flag, so each level tests it before descending into the
      // next child.
      if (stopped_) return;
      if (meets(child.first, query_)) bgi::detail::rtree::apply_visitor(*this, *child.second);
    }
  }

  void operator()(const Leaf& leaf) {
    for (const Entry& entry : bgi::detail::rtree::elements(leaf)) {
      if (stopped_) return;
      if (meets(entry.first, query_) && visit_(context_, entry.second)) stopped_ = true;
    }
  }

  bool stopped() const { return stopped_; }

 private:
  const Envelope& query_;
  bool (*visit_)(void*, std::size_t);
  void* context_;
  bool stopped_ = false;
};

}  // namespace

// Defined ahead of the defaulted members below, because destroying the unique_ptr needs the
// complete type.
struct PlaneDynamicTree::Impl {
  Tree tree;
};

PlaneDynamicTree::PlaneDynamicTree() = default;
PlaneDynamicTree::PlaneDynamicTree(PlaneDynamicTree&&) noexcept = default;
PlaneDynamicTree& PlaneDynamicTree::operator=(PlaneDynamicTree&&) noexcept = default;
PlaneDynamicTree::~PlaneDynamicTree() = default;

bool PlaneDynamicTree::empty() const { return !impl_ || impl_->tree.empty(); }

void PlaneDynamicTree::insert(const Box& box, std::size_t id) {
  if (has_nan(box)) return;
  if (!impl_) impl_ = std::make_unique<Impl>();
  impl_->tree.insert(Entry(envelope_of(box), id));
}

bool PlaneDynamicTree::remove(const Box& box, std::size_t id) {
  if (has_nan(box)) return true;
  if (!impl_) return false;
  // The tree matches on envelope and id together, and takes out at most one entry per call.
  return impl_->tree.remove(Entry(envelope_of(box), id)) == 1;
}

bool PlaneDynamicTree::walk_entries(const Box& query, bool (*visit)(void*, std::size_t),
                                    void* context) const {
  if (empty() || has_nan(query)) return false;
  const Envelope envelope = envelope_of(query);
  // The visitor tests children against the query but not the root itself, so this check spares a
  // walk when the query misses the whole tree.
  if (!meets(impl_->tree.bounds(), envelope)) return false;
  using View = bgi::detail::rtree::utilities::view<Tree>;
  View view(impl_->tree);
  StoppableWalk<typename View::members_holder> walk(envelope, visit, context);
  view.apply_visitor(walk);
  return walk.stopped();
}

}  // namespace kordune
