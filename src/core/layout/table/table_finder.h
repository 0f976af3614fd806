// The tables of one page: edges from the chosen strategies and the caller's explicit lines,
// snapped, joined and filtered, then intersected into cells and tables, whose cells are read
// as text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/arena/arena_lookup.h"
#include "core/layout/table/table.h"
#include "core/layout/table/table_limits.h"
#include "core/layout/table/table_objects.h"
#include "core/layout/table/table_settings.h"

namespace kordune::table {

// One page's finder, built, run once and dropped within one call.
class TableFinder {
 public:
  // The finder borrows `arena`, which must outlive it.
  static TableFinder from_objects(std::vector<CharObj> chars, std::vector<EdgeObj> edges,
                                  const PageGeometry& geometry, TableSettings settings,
                                  const ArenaLookup& arena, const TableLimits& limits = {});

  // The page's final edges: strategy edges then explicit ones, vertical then horizontal,
  // merged and filtered by edge_min_length. Empty when the word columns of the "text" strategy
  // pass their limit; `exceeded` (when given) then says so.
  std::vector<EdgeObj> get_edges(TableBudget* exceeded = nullptr) const;

  // The tables in the order cells_to_tables gives them. A connected group of edges that
  // passes the intersection or the cell-search limit gives no tables, the other groups give
  // theirs; the word-column limit of the "text" strategy leaves the page without tables.
  // `exceeded` (when given) says which limit was passed first.
  std::vector<Table> find_tables(TableBudget* exceeded = nullptr) const;

  const BBox& page_bbox() const { return page_bbox_; }
  const std::vector<CharObj>& chars() const { return chars_; }
  const std::vector<EdgeObj>& edges() const { return edges_; }
  const TableSettings& settings() const { return settings_; }
  const ArenaLookup& arena() const { return *arena_; }
  const TableLimits& limits() const { return limits_; }

 private:
  TableFinder(BBox page_bbox, std::vector<CharObj> chars, std::vector<EdgeObj> edges,
              TableSettings settings, const ArenaLookup& arena, const TableLimits& limits)
      : page_bbox_(page_bbox),
        chars_(std::move(chars)),
        edges_(std::move(edges)),
        settings_(std::move(settings)),
        arena_(&arena),
        limits_(limits) {}

  BBox page_bbox_;
  std::vector<CharObj> chars_;
  std::vector<EdgeObj> edges_;
  TableSettings settings_;
  const ArenaLookup* arena_;  // borrowed
  TableLimits limits_;
};

// Runs the finder over one page and reads every table: with force_crop only tables whose box
// overlaps the page area with positive width and height are kept. Never fails. The limits are
// kept per group of edges (see find_tables) and per table: a table whose characters or layout
// text run past what the page's limits have left gives nothing, the others are read as usual
// (`exceeded`, when given, says which limit was passed first).
std::vector<TableRows> extract_tables_from_objects(std::vector<CharObj> chars,
                                                   std::vector<EdgeObj> edges,
                                                   const PageGeometry& geometry,
                                                   const TableSettings& settings,
                                                   const ArenaLookup& arena,
                                                   const TableLimits& limits = {},
                                                   TableBudget* exceeded = nullptr);

}  // namespace kordune::table
