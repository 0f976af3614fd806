// The table finder's long steps under a stop flag installed on the thread: each step, once told
// to stop, gives up at once and finds nothing, where the same step without the flag set finds
// everything on the page.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

#include "core/layout/table/cells.h"
#include "core/layout/table/intersections.h"
#include "core/layout/table/table_finder.h"
#include "core/utils/stop_flag.h"
#include "table/table_test_support.h"

namespace kordune::table {
namespace {

// A ruled grid of kLines x kLines lines: (kLines - 1)^2 cells, many more steps than a poll
// interval in every step of the finder.
constexpr std::size_t kLines = 120;

std::vector<double> positions() {
  std::vector<double> out;
  for (std::size_t i = 0; i < kLines; ++i) out.push_back(10.0 + 5.0 * static_cast<double>(i));
  return out;
}

std::vector<EdgeObj> grid() {
  const std::vector<double> at = positions();
  return testing::grid_lines(at, at);
}

PageGeometry page_geometry() {
  PageGeometry geometry;
  geometry.page_bbox = {0, 0, 1000, 1000};
  geometry.mediabox = Rect{0, 0, 1000, 1000};
  return geometry;
}

TEST(FinderStopTest, EachLongStepFindsNothingOnceToldToStop) {
  struct Case {
    const char* name;
    std::function<std::size_t()> found;  // what the step finds on the grid
    std::size_t complete;                // the same without the flag set
  };
  const std::size_t cells = (kLines - 1) * (kLines - 1);
  const Case cases[] = {
      {"intersections",
       [] { return edges_to_intersections(grid(), 3, 3).map.size(); }, kLines * kLines},
      {"cells",
       [] {
         // The intersections are found before the flag is installed.
         static const Intersections found = [] {
           StopFlagScope none(nullptr);
           return edges_to_intersections(grid(), 3, 3);
         }();
         return intersections_to_cells(found.store, found.map).size();
       },
       cells},
      {"tables from cells",
       [] {
         std::vector<BBox> boxes;
         for (double x : positions()) {
           for (double y : positions()) {
             if (x < 10.0 + 5.0 * (kLines - 1) && y < 10.0 + 5.0 * (kLines - 1)) {
               boxes.push_back(BBox{x, y, x + 5, y + 5});
             }
           }
         }
         return cells_to_tables(std::move(boxes)).size();
       },
       1},
      {"whole finder",
       [] {
         testing::TestArena arena;
         return extract_tables_from_objects({}, grid(), page_geometry(), TableSettings{}, arena)
             .size();
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> flag{false};
    {
      StopFlagScope scope(&flag);
      EXPECT_EQ(c.found(), c.complete);
    }
    flag.store(true);
    StopFlagScope scope(&flag);
    EXPECT_EQ(c.found(), 0u);
  }
}

}  // namespace
}  // namespace kordune::table
