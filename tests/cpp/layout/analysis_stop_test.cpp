// The layout analysis's long steps under a stop flag installed on the thread: grouping lines
// into boxes keeps no box, and the reading-order hierarchy gives up as stopped, where the same
// steps without the flag set finish.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <numeric>
#include <vector>

#include "core/layout/analysis/box_grouping.h"
#include "core/layout/analysis/text_hierarchy.h"
#include "core/utils/stop_flag.h"

namespace kordune {
namespace {

// Many more lines and boxes than a poll interval.
constexpr std::size_t kCount = 3 * kStopPollInterval;

// kCount one-unit lines stacked in one column, each close enough to the next to share a box.
std::size_t boxes_of_stacked_lines() {
  LayoutArena arena;
  for (std::size_t i = 0; i < kCount; ++i) {
    ArenaTextLine line = ArenaTextLine::horizontal(0.1);
    const double y = 10.0 * static_cast<double>(i);
    line.component = LTComponent(PlaneBox{0, y, 100, y + 10});
    arena.lines.push_back(std::move(line));
  }
  std::vector<LineId> ids(kCount);
  std::iota(ids.begin(), ids.end(), 0);
  return group_textlines_arena(LAParams{}, arena, ids).size();
}

// kCount boxes in a grid of columns: the hierarchy merges them all.
HierarchyStatus hierarchy_of_box_grid() {
  std::vector<TextBoxGeometry> boxes;
  for (std::size_t i = 0; i < kCount; ++i) {
    const double x = 60.0 * static_cast<double>(i % 64);
    const double y = 15.0 * static_cast<double>(i / 64);
    boxes.push_back(TextBoxGeometry{Rect{x, y, x + 50, y + 10}, false});
  }
  // Bounds the grid stays under in every build, sanitizer builds (smaller default bounds)
  // included.
  const HierarchyLimits limits{.max_queue_entries = std::size_t{1} << 22,
                               .max_queue_pops = std::size_t{1} << 25};
  return group_textboxes_exact(boxes, limits).status;
}

TEST(AnalysisStopTest, LongStepsGiveUpOnceToldToStop) {
  std::atomic<bool> flag{false};
  {
    StopFlagScope scope(&flag);
    EXPECT_EQ(boxes_of_stacked_lines(), 1u);
    EXPECT_EQ(hierarchy_of_box_grid(), HierarchyStatus::kBuilt);
  }
  flag.store(true);
  StopFlagScope scope(&flag);
  EXPECT_EQ(boxes_of_stacked_lines(), 0u);
  EXPECT_EQ(hierarchy_of_box_grid(), HierarchyStatus::kStopped);
}

}  // namespace
}  // namespace kordune
