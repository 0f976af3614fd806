#include "core/layout/analysis/box_grouping.h"

#include <cstdint>

#include "core/layout/analysis/box_builder.h"
#include "core/layout/analysis/line_alignment.h"
#include "core/layout/analysis/line_neighbour_index.h"
#include "core/utils/stop_flag.h"

namespace kordune {

bool arena_lines_aligned(const LayoutArena& arena, LineId a, LineId b, double tolerance) {
  const ArenaTextLine& la = arena.lines[a];
  const ArenaTextLine& lb = arena.lines[b];
  return lines_aligned(la.component, la.is_vertical(), lb.component, lb.is_vertical(), tolerance);
}

std::vector<BoxId> group_textlines_arena(const LAParams& params, LayoutArena& arena,
                                         std::span<const LineId> line_ids) {
  std::vector<BoxId> result;
  const auto n = static_cast<std::uint32_t>(line_ids.size());
  if (n == 0) return result;

  std::vector<LTComponent> boxes(n);
  std::vector<char> vertical(n);
  std::vector<std::uint32_t> by_kind[2];
  for (std::uint32_t k = 0; k < n; ++k) {
    const ArenaTextLine& line = arena.lines[line_ids[k]];
    boxes[k] = line.component;
    vertical[k] = line.is_vertical();
    by_kind[vertical[k] ? 1 : 0].push_back(k);
  }
  // Lines of the two kinds are never aligned, so each kind has an index of its own.
  LineNeighbourIndex indexes[2] = {LineNeighbourIndex(boxes, false, by_kind[0]),
                                   LineNeighbourIndex(boxes, true, by_kind[1])};
  std::vector<std::uint32_t> neighbours;

  BoxBuilder builder(n);
  StopPoll stop;
  for (std::uint32_t i = 0; i < n; ++i) {
    // Work told to stop keeps no box: its page is dropped.
    if (stop.step()) return result;
    const LTComponent& line = boxes[i];
    LineNeighbourIndex& index = indexes[vertical[i] ? 1 : 0];
    const double d = params.line_margin * line_size(line, vertical[i]);
    const PlaneBox search = vertical[i] ? PlaneBox{line.x0 - d, line.y0, line.x1 + d, line.y1}
                                        : PlaneBox{line.x0, line.y0 - d, line.x1, line.y1 + d};
    // The aligned lines whose boxes strictly overlap the search box, in ascending position,
    // less those that would only bring in a box an earlier one has brought in already. A
    // negative or NaN d aligns nothing.
    neighbours.clear();
    if (d >= 0) index.find_first_per_box(i, d, search, builder, neighbours);

    // Line i's old box, before i starts a box of its own.
    const std::uint32_t old_box_of_i = builder.box_of(i);
    builder.start(i);
    for (const std::uint32_t j : neighbours) {
      if (j == i) {
        // i is already the first member; its old box comes in unless already taken.
        if (old_box_of_i != kNoBox && builder.is_live(old_box_of_i)) {
          builder.take_box(i, old_box_of_i);
        }
        continue;
      }
      const std::uint32_t old_box = builder.box_of(j);
      if (old_box == i) continue;  // already a member, with a box taken in earlier
      builder.take_line(i, j, old_box);
      if (old_box != kNoBox) builder.take_box(i, old_box);
    }
    builder.finish(i);
    // A line not aligned with itself can leave a box that lives on without it.
    if (old_box_of_i != kNoBox && builder.is_live(old_box_of_i)) index.forget_shared_box(i);
  }

  // Boxes in the order of their earliest line.
  std::vector<char> emitted(n, 0);
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint32_t box = builder.box_of(k);
    if (emitted[box]) continue;
    emitted[box] = 1;
    ArenaTextBox record;
    record.kind = vertical[builder.head(box)] ? TextBoxKind::Vertical : TextBoxKind::Horizontal;
    for (std::uint32_t m = builder.head(box); m != kNoBox; m = builder.next(m)) {
      record.lines.push_back(line_ids[m]);
    }
    result.push_back(arena.push_box(std::move(record)));
  }
  return result;
}

}  // namespace kordune
