// PlaneDynamicTree: an R*-tree of (box, item index) entries for the items a Plane receives one
// by one. Entries are placed by their envelope, the box with its corners put in order, so an
// inverted box is still reached by a walk over any region it strictly overlaps.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace kordune {

class PlaneDynamicTree {
 public:
  using Box = std::array<double, 4>;  // x0, y0, x1, y1

  PlaneDynamicTree();
  PlaneDynamicTree(PlaneDynamicTree&&) noexcept;
  PlaneDynamicTree& operator=(PlaneDynamicTree&&) noexcept;
  ~PlaneDynamicTree();

  bool empty() const;

  // A box holding NaN can never overlap anything, so it is kept out of the tree: NaN
  // envelopes would make the tree's own node boxes meaningless.
  void insert(const Box& box, std::size_t id);
  // Takes out the entry inserted with this box and id; true when the tree held it (an entry
  // with a NaN box counts as held, since insert accepted it).
  bool remove(const Box& box, std::size_t id);

  // Calls visit(id) for the entries whose envelopes meet the envelope of `query` (touching
  // counts) until visit returns true, and reports whether it did. Allocates nothing.
  template <class Visit>
  bool walk(const Box& query, Visit& visit) const {
    return walk_entries(
        query, [](void* context, std::size_t id) { return (*static_cast<Visit*>(context))(id); },
        &visit);
  }

 private:
  bool walk_entries(const Box& query, bool (*visit)(void*, std::size_t), void* context) const;

  struct Impl;
  std::unique_ptr<Impl> impl_;  // created by the first insert
};

}  // namespace kordune
