/*
 * Turns a container's flat item list into ordered text boxes, followed by its other objects and
 * then its empty lines. LTLayoutContainer::analyze splits the characters from the rest, and
 * analyze_parts groups them into lines and the lines into boxes inside a short-lived LayoutArena.
 * The boxes are then ordered by the hierarchy in order_boxes_by_flow, or by position in
 * order_boxes_without_flow, which is also the fallback when the hierarchy is not built. Contents
 * are moved from stage to stage, so a source vector must not be read once it has been handed on.
 */
#include "core/layout/analysis/container_analysis.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <span>
#include <utility>

#include "core/layout/analysis/box_grouping.h"
#include "core/layout/analysis/layout_arena.h"
#include "core/layout/analysis/line_grouping.h"
#include "core/layout/analysis/text_grouping.h"
#include "core/layout/analysis/text_hierarchy.h"
#include "core/layout/types/container.h"
#include "core/layout/types/item.h"

namespace kordune {
namespace {

// Moves the boxes under `group` to the end of `out`, depth first, in element order.
void take_textboxes(LTTextGroup& group, std::vector<TextBoxType>& out) {
  // The boxes left in the group are moved-from afterwards, so this suits only groups that are
  // about to be thrown away.
  for_each_textbox(group, [&](TextBoxType& box) { out.push_back(std::move(box)); });
}

}  // namespace

std::int64_t saturating_trunc(double x) {
  // NaN fails both range tests below and would reach the cast, where converting it is undefined
  // behaviour.
  if (std::isnan(x)) return 0;
  // 2^63 is exact as a double; every double below it truncates into range.
  constexpr double kTwo63 = 9223372036854775808.0;
  if (x >= kTwo63) return std::numeric_limits<std::int64_t>::max();
  if (x <= -kTwo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

BoxOrderKey box_order_key(const TextBoxType& box) {
  const LTComponent& b = box.box();
  if (box.is_vertical()) {
    // Negated coordinates make an ascending sort run from large to small: an x1 of 500 gives
    // -500000 and sorts before an x1 of 300, which gives -300000.
    return {0, saturating_trunc(b.x1 * -1000.0), saturating_trunc(b.y0 * -1000.0)};
  }
  // Truncation lets nearly level boxes tie: y0 of 700.0001 and 700.0004 both give -700000, and x0
  // then decides.
  return {1, saturating_trunc(b.y0 * -1000.0), saturating_trunc(b.x0 * 1000.0)};
}

void order_boxes_without_flow(std::vector<TextBoxType>& boxes) {
  for (TextBoxType& box : boxes) box.analyze();
  std::vector<std::pair<BoxOrderKey, std::size_t>> keyed;
  keyed.reserve(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) keyed.emplace_back(box_order_key(boxes[i]), i);
  // The paired index is not compared, so boxes with equal keys keep their input order only because
  // the sort is stable.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TextBoxType> sorted;
  sorted.reserve(boxes.size());
  for (const auto& [key, i] : keyed) sorted.push_back(std::move(boxes[i]));
  boxes = std::move(sorted);
}

std::optional<std::vector<LTTextGroup>> order_boxes_by_flow(std::vector<TextBoxType>& boxes,
                                                            const LAParams& laparams,
                                                            const HierarchyLimits& limits,
                                                            TextGroups text_groups) {
  TextGroupingResult grouped = group_textboxes_exact_owned(laparams, std::move(boxes), limits);
  // The vector was just moved from, so its state is unspecified, and the loop below appends to it.
  boxes.clear();
  if (grouped.status != HierarchyStatus::kBuilt) {
    boxes = std::move(grouped.boxes);
    order_boxes_without_flow(boxes);
    return std::nullopt;
  }
  // One assigner goes through all the groups, so its state carries over from one root to the next;
  // the sort by index below relies on that.
  IndexAssigner assigner;
  for (LTTextGroup& group : grouped.groups) {
    group.analyze(laparams);
    assigner.run(group);
  }
  for (LTTextGroup& group : grouped.groups) {
    if (text_groups == TextGroups::kDropped) {
      take_textboxes(group, boxes);
    } else {
      std::vector<TextBoxType> collected = group.collect_textboxes();
      std::move(collected.begin(), collected.end(), std::back_inserter(boxes));
    }
  }
  std::stable_sort(boxes.begin(), boxes.end(), [](const TextBoxType& a, const TextBoxType& b) {
    return a.index() < b.index();
  });
  // Nothing is returned here, as when the hierarchy fails; in both cases the caller leaves its
  // groups alone.
  if (text_groups == TextGroups::kDropped) return std::nullopt;
  // The member has to be moved explicitly, as returning it by name would copy the groups.
  return std::move(grouped.groups);
}

void LTLayoutContainer::analyze(const LAParams& laparams, TextGroups text_groups) {
  std::vector<LTChar> chars;
  std::vector<LTItem> otherobjs;
  {
    std::vector<LTItem> taken = std::move(items);
    items.clear();
    chars.reserve(taken.size());
    for (LTItem& item : taken) {
      if (LTChar* c = item.get_if<LTChar>()) {
        chars.push_back(std::move(*c));
      } else {
        otherobjs.push_back(std::move(item));
      }
    }
  }
  analyze_parts(std::move(chars), std::move(otherobjs), laparams, text_groups);
}

void LTLayoutContainer::analyze_parts(std::vector<LTChar> chars, std::vector<LTItem> otherobjs,
                                      const LAParams& laparams, TextGroups text_groups) {
  items.clear();
  // Without characters there is nothing to group: the other objects become the items in their
  // given order, and the groups stay untouched.
  if (chars.empty()) {
    items = std::move(otherobjs);
    return;
  }
  std::vector<TextBoxType> textboxes;
  std::vector<TextLineType> empties;
  {
    LayoutArena arena;
    arena.chars = std::move(chars);
    const std::vector<LineId> line_ids = group_objects_arena(laparams, arena);
    std::vector<LineId> empty_ids;
    std::vector<LineId> non_empty_ids;
    for (LineId id : line_ids) {
      (arena.line_is_empty(id) ? empty_ids : non_empty_ids).push_back(id);
    }
    const std::vector<BoxId> box_ids = group_textlines_arena(laparams, arena, non_empty_ids);
    // The arena goes with this block, so its characters move into the layout objects, and its
    // records are gone before the text hierarchy is built.
    LayoutArena::Taken taken_layout = arena.take(box_ids, empty_ids);
    textboxes = std::move(taken_layout.boxes);
    empties = std::move(taken_layout.lines);
  }

  if (laparams.boxes_flow) {
    // The page then holds its boxes twice: in the groups, and as copies in its items. When the
    // hierarchy gives up, `groups` stays as it was, as without a boxes flow.
    if (auto built = order_boxes_by_flow(textboxes, laparams, {}, text_groups)) {
      groups = std::move(*built);
    }
  } else {
    order_boxes_without_flow(textboxes);
  }

  items.reserve(textboxes.size() + otherobjs.size() + empties.size());
  for (TextBoxType& box : textboxes) items.emplace_back(std::move(box));
  for (LTItem& item : otherobjs) items.push_back(std::move(item));
  for (TextLineType& line : empties) items.emplace_back(std::move(line));
}

}  // namespace kordune
