#include "core/layout/analysis/box_grouping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/utils/plane_static_tree.h"

namespace kordune {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

bool within(double value, double tolerance) { return std::abs(value) <= tolerance; }

bool aligned(const LTComponent& a, bool a_vertical, const LTComponent& b, bool b_vertical,
             double d) {
  if (a_vertical != b_vertical) return false;
  if (!a_vertical) {
    return within(b.height() - a.height(), d) &&
           (within(b.x0 - a.x0, d) || within(b.x1 - a.x1, d) ||
            within((b.x0 + b.x1) * 0.5 - (a.x0 + a.x1) * 0.5, d));
  }
  return within(b.width() - a.width(), d) &&
         (within(b.y0 - a.y0, d) || within(b.y1 - a.y1, d) ||
          within((b.y0 + b.y1) * 0.5 - (a.y0 + a.y1) * 0.5, d));
}

// The boxes being built, over positions 0..n-1 of the line list. Box ids are positions: box i
// is made while line i is visited. Each line belongs to at most one live box; a box's members
// form a doubly linked list through the positions, so a line leaves a box and a whole box
// joins another in constant time. When a box is dissolved into a newer one its id is linked
// to the newer id, and a line's box is found through those links (union-find with path
// halving), so relabelling never touches the members.
class BoxBuilder {
 public:
  explicit BoxBuilder(std::uint32_t n)
      : line_box_(n, kNone), parent_(n), live_(n, false), head_(n, kNone), tail_(n, kNone),
        next_(n, kNone), prev_(n, kNone) {
    for (std::uint32_t k = 0; k < n; ++k) parent_[k] = k;
  }

  // The live box of line k (or the box being built), kNone before k joins any.
  std::uint32_t box_of(std::uint32_t k) {
    return line_box_[k] == kNone ? kNone : find(line_box_[k]);
  }
  bool is_live(std::uint32_t box) const { return live_[box]; }

  // Starts box i with line i as its only member; i leaves the box it was in.
  void start(std::uint32_t i) {
    const std::uint32_t old = box_of(i);
    if (old != kNone) unlink(old, i);
    head_[i] = tail_[i] = i;
    next_[i] = prev_[i] = kNone;
  }
  // Moves line j from the box it is in (if any) to the end of box i.
  void take_line(std::uint32_t i, std::uint32_t j, std::uint32_t old_box) {
    if (old_box != kNone) unlink(old_box, j);
    prev_[j] = tail_[i];
    next_[j] = kNone;
    next_[tail_[i]] = j;
    tail_[i] = j;
    line_box_[j] = i;
  }
  // Appends all members of live box `box` to box i and dissolves it.
  void take_box(std::uint32_t i, std::uint32_t box) {
    live_[box] = false;
    parent_[box] = i;
    if (head_[box] == kNone) return;
    next_[tail_[i]] = head_[box];
    prev_[head_[box]] = tail_[i];
    tail_[i] = tail_[box];
    head_[box] = tail_[box] = kNone;
  }
  void finish(std::uint32_t i) {
    line_box_[i] = i;
    live_[i] = true;
  }

  std::uint32_t head(std::uint32_t box) const { return head_[box]; }
  std::uint32_t next(std::uint32_t k) const { return next_[k]; }

 private:
  std::uint32_t find(std::uint32_t box) {
    while (parent_[box] != box) {
      parent_[box] = parent_[parent_[box]];
      box = parent_[box];
    }
    return box;
  }

  void unlink(std::uint32_t box, std::uint32_t k) {
    if (prev_[k] == kNone) {
      head_[box] = next_[k];
    } else {
      next_[prev_[k]] = next_[k];
    }
    if (next_[k] == kNone) {
      tail_[box] = prev_[k];
    } else {
      prev_[next_[k]] = prev_[k];
    }
    next_[k] = prev_[k] = kNone;
  }

  std::vector<std::uint32_t> line_box_;  // the box a line joined, or a box merged into others
  std::vector<std::uint32_t> parent_;    // box id links of the union-find
  std::vector<bool> live_;
  std::vector<std::uint32_t> head_, tail_;  // per box
  std::vector<std::uint32_t> next_, prev_;  // per line
};

}  // namespace

bool arena_lines_aligned(const LayoutArena& arena, LineId a, LineId b, double tolerance) {
  const ArenaTextLine& la = arena.lines[a];
  const ArenaTextLine& lb = arena.lines[b];
  return aligned(la.component, la.is_vertical(), lb.component, lb.is_vertical(), tolerance);
}

std::vector<BoxId> group_textlines_arena(const LAParams& params, LayoutArena& arena,
                                         std::span<const LineId> line_ids) {
  std::vector<BoxId> result;
  const auto n = static_cast<std::uint32_t>(line_ids.size());
  if (n == 0) return result;

  std::vector<PlaneBox> bboxes(n);
  std::vector<LTComponent> boxes(n);
  std::vector<char> vertical(n);
  for (std::uint32_t k = 0; k < n; ++k) {
    const ArenaTextLine& line = arena.lines[line_ids[k]];
    boxes[k] = line.component;
    bboxes[k] = line.component.bbox();
    vertical[k] = line.is_vertical();
  }
  const PlaneStaticTree index(bboxes);
  std::vector<std::size_t> stack;
  stack.reserve(index.entry_count());
  std::vector<std::uint32_t> neighbours;

  BoxBuilder builder(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const LTComponent& line = boxes[i];
    const double d = params.line_margin * (vertical[i] ? line.width() : line.height());
    const PlaneBox search = vertical[i] ? PlaneBox{line.x0 - d, line.y0, line.x1 + d, line.y1}
                                        : PlaneBox{line.x0, line.y0 - d, line.x1, line.y1 + d};
    // Every line whose box strictly overlaps the search box, in ascending position.
    neighbours.clear();
    index.search(search, stack, [&](std::size_t j) {
      if (strictly_overlaps(bboxes[j], search)) neighbours.push_back(static_cast<std::uint32_t>(j));
      return false;
    });
    std::sort(neighbours.begin(), neighbours.end());

    // Line i's old box, before i starts a box of its own.
    const std::uint32_t old_box_of_i = builder.box_of(i);
    builder.start(i);
    for (const std::uint32_t j : neighbours) {
      if (!aligned(line, vertical[i], boxes[j], vertical[j], d)) continue;
      if (j == i) {
        // i is already the first member; its old box comes in unless already taken.
        if (old_box_of_i != kNone && builder.is_live(old_box_of_i)) {
          builder.take_box(i, old_box_of_i);
        }
        continue;
      }
      const std::uint32_t old_box = builder.box_of(j);
      if (old_box == i) continue;  // already a member, with a box taken in earlier
      builder.take_line(i, j, old_box);
      if (old_box != kNone) builder.take_box(i, old_box);
    }
    builder.finish(i);
  }

  // Boxes in the order of their earliest line.
  std::vector<char> emitted(n, 0);
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint32_t box = builder.box_of(k);
    if (emitted[box]) continue;
    emitted[box] = 1;
    ArenaTextBox record;
    record.kind = vertical[builder.head(box)] ? TextBoxKind::Vertical : TextBoxKind::Horizontal;
    for (std::uint32_t m = builder.head(box); m != kNone; m = builder.next(m)) {
      record.lines.push_back(line_ids[m]);
    }
    result.push_back(arena.push_box(std::move(record)));
  }
  return result;
}

}  // namespace kordune
