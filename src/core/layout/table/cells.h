// From intersections to cells (the smallest rectangles whose four corners are intersections
// joined by shared ruling edges) and from cells to tables (cells sharing corner points).
#pragma once

#include <vector>

#include "core/layout/table/intersections.h"
#include "core/layout/table/table.h"
#include "core/layout/table/table_limits.h"

namespace kordune::table {

// For each intersection point, in (x, y) order, taken as a top-left corner: the cell with the
// nearest closing bottom and, for that bottom, the nearest closing right side, if any. Each
// group of points joined by shared edges may try so many candidate corners (the limits' floor
// plus so much per point of the group), and all groups together as many as the page's points
// allow; groups are searched smallest first. A group that would try more gives no cells and
// sets `exceeded` to CellTests; the other groups' cells are those they have on their own.
std::vector<BBox> intersections_to_cells(const EdgeStore& store, const IntersectionMap& map,
                                         const TableLimits& limits = {},
                                         TableBudget* exceeded = nullptr);

// Cells joined by chains of shared corner points form tables, ordered by their top-most,
// then left-most corner; tables of a single cell are dropped.
std::vector<Table> cells_to_tables(std::vector<BBox> cells);

}  // namespace kordune::table
