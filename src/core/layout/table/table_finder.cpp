/*
 * Runs the table search for one page, from edges to cell text. get_edges() collects vertical and
 * then horizontal edges, by strategy and from the caller's explicit lines, and merges and filters
 * them; find_tables() takes them through intersections and cells to tables;
 * extract_tables_from_objects() drives the search and reads each table on a shared page budget.
 * Passing a limit is not an error: the stage gives back less and notes the limit, and the first
 * one noted is the one reported.
 */
#include "core/layout/table/table_finder.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>

#include "core/layout/table/cells.h"
#include "core/layout/table/edges.h"
#include "core/layout/table/intersections.h"
#include "core/layout/table/words.h"

namespace kordune::table {
namespace {

// The explicit lines of one list that have its orientation, in list order.
std::vector<EdgeObj> explicit_edges(const std::vector<ExplicitLine>& lines,
                                    Orientation orientation, const BBox& page) {
  std::vector<EdgeObj> edges;
  // Rectangles and curves can give edges of either orientation. This drops those that do not fit
  // the list, so a rectangle among the vertical lines adds only its vertical sides.
  auto keep = [&](const EdgeObj& edge) {
    if (edge.orientation == orientation) edges.push_back(edge);
  };
  for (const ExplicitLine& line : lines) {
    if (const auto* coord = std::get_if<ExplicitLine::Coord>(&line.line)) {
      const double c = coord->value;
      if (orientation == Orientation::Vertical) {
        // A bare coordinate spans the whole page: 100 on a page with top 0 and bottom 792 becomes
        // an edge at x0 = x1 = 100, from 0 to 792, with width 0 and height 792.
        edges.push_back(EdgeObj{c, c, page.top, page.bottom, 0.0, page.bottom - page.top,
                                Orientation::Vertical, kExplicitEdge});
      } else {
        edges.push_back(EdgeObj{page.x0, page.x1, c, c, page.x1 - page.x0, 0.0,
                                Orientation::Horizontal, kExplicitEdge});
      }
    } else if (const auto* edge = std::get_if<ExplicitLine::Edge>(&line.line)) {
      keep(edge->edge);
    } else if (const auto* rect = std::get_if<ExplicitLine::Rect>(&line.line)) {
      for (const EdgeObj& side : rect_to_edges(rect->box)) keep(side);
    } else if (const auto* curve = std::get_if<ExplicitLine::Curve>(&line.line)) {
      for (const EdgeObj& segment : curve_to_edges(curve->points, kCurveEdge)) keep(segment);
    }
  }
  return edges;
}

// Strategy edges of one orientation, then its explicit edges.
std::vector<EdgeObj> edges_of(Orientation orientation, const std::string& strategy,
                              const std::vector<ExplicitLine>& lines,
                              const std::vector<WordObj>& words, const TableFinder& finder,
                              TableBudget& exceeded) {
  const TableSettings& settings = finder.settings();
  const bool vertical = orientation == Orientation::Vertical;
  std::vector<EdgeObj> edges;
  // A strategy name other than the three tested here adds nothing, which leaves the explicit edges
  // alone.
  if (strategy == "lines") {
    edges = filter_edges(finder.edges(), orientation, std::nullopt,
                         settings.edge_min_length_prefilter);
  } else if (strategy == "lines_strict") {
    edges = filter_edges(finder.edges(), orientation, kLineEdge,
                         settings.edge_min_length_prefilter);
  } else if (strategy == "text") {
    // Only the vertical word search is given the limits, so this is the one place where `exceeded`
    // can be set.
    edges = vertical ? words_to_edges_v(words, settings.min_words_vertical, finder.limits(),
                                        &exceeded)
                     : words_to_edges_h(words, settings.min_words_horizontal);
  }
  // Added after the prefilter, so edge_min_length_prefilter does not touch explicit edges;
  // edge_min_length in get_edges() still does.
  for (const EdgeObj& edge : explicit_edges(lines, orientation, finder.page_bbox())) {
    edges.push_back(edge);
  }
  return edges;
}

void trace_budget([[maybe_unused]] TableBudget budget) {
#ifndef NDEBUG
  // Indexed by the numeric value of TableBudget: the names must follow the order of the
  // enumerators, and a new enumerator needs its name here.
  static constexpr const char* kNames[] = {"none",         "intersection tests", "cell tests",
                                           "word columns", "cell characters",    "layout text"};
  std::fprintf(stderr, "kordune: table search over its %s budget; some tables are left out\n",
               kNames[static_cast<int>(budget)]);
#endif
}

}  // namespace

TableFinder TableFinder::from_objects(std::vector<CharObj> chars, std::vector<EdgeObj> edges,
                                      const PageGeometry& geometry, TableSettings settings,
                                      const ArenaLookup& arena, const TableLimits& limits) {
  return TableFinder(geometry.page_bbox, std::move(chars), std::move(edges), std::move(settings),
                     arena, limits);
}

std::vector<EdgeObj> TableFinder::get_edges(TableBudget* exceeded) const {
  // Words once, for both axes, and only when a strategy reads them.
  std::vector<WordObj> words;
  // The list may stay empty otherwise, since only the "text" branch of edges_of() reads it.
  if (uses_text_strategy(settings_)) {
    words = extract_words(chars_, settings_.text_settings, *arena_);
  }
  TableBudget passed = TableBudget::None;
  std::vector<EdgeObj> edges = edges_of(Orientation::Vertical, settings_.vertical_strategy,
                                        settings_.explicit_vertical_lines, words, *this, passed);
  for (const EdgeObj& edge : edges_of(Orientation::Horizontal, settings_.horizontal_strategy,
                                      settings_.explicit_horizontal_lines, words, *this, passed)) {
    edges.push_back(edge);
  }
  // The horizontal and explicit edges are dropped too, although only the vertical word search has
  // a limit: the page is left with no edges at all.
  if (passed != TableBudget::None) {
    if (exceeded) *exceeded = passed;
    return {};
  }
  edges = merge_edges(std::move(edges), settings_.snap_x_tolerance, settings_.snap_y_tolerance,
                      settings_.join_x_tolerance, settings_.join_y_tolerance);
  // Filtering by length comes after merging, so short pieces that join into one long edge are
  // measured as that edge and not lost one by one.
  return filter_edges(std::move(edges), std::nullopt, std::nullopt, settings_.edge_min_length);
}

std::vector<Table> TableFinder::find_tables(TableBudget* exceeded) const {
  TableBudget passed = TableBudget::None;
  // When the word-column limit is passed this list is empty and the steps below run on nothing,
  // which is how the page ends up without tables.
  const std::vector<EdgeObj> edges = get_edges(&passed);
  const Intersections intersections =
      edges_to_intersections(edges, settings_.intersection_x_tolerance,
                             settings_.intersection_y_tolerance, limits_);
  TableBudget cells_passed = TableBudget::None;
  std::vector<BBox> cells =
      intersections_to_cells(intersections.store, intersections.map, limits_, &cells_passed);
  // Goes through the limits in the order of the stages and keeps the first: if both the
  // intersections and the cell search ran over, IntersectionTests is reported.
  for (TableBudget budget : {intersections.exceeded, cells_passed}) {
    if (passed == TableBudget::None) passed = budget;
  }
  // Written only when a limit was passed, so a caller has to set its variable to None beforehand.
  if (passed != TableBudget::None && exceeded) *exceeded = passed;
  return cells_to_tables(std::move(cells));
}

std::vector<TableRows> extract_tables_from_objects(std::vector<CharObj> chars,
                                                   std::vector<EdgeObj> edges,
                                                   const PageGeometry& geometry,
                                                   const TableSettings& settings,
                                                   const ArenaLookup& arena,
                                                   const TableLimits& limits,
                                                   TableBudget* exceeded) {
  const TableFinder finder = TableFinder::from_objects(std::move(chars), std::move(edges),
                                                       geometry, settings, arena, limits);
  TableBudget passed = TableBudget::None;
  std::vector<Table> tables = finder.find_tables(&passed);
  // Done before any reading, so tables outside the page area take nothing from the text budget.
  if (geometry.force_crop) {
    std::erase_if(tables, [&](const Table& table) {
      return !bbox_overlap_strict(table.bbox(), finder.page_bbox());
    });
  }
  std::vector<TableRows> result;
  if (!tables.empty()) {
    // The characters are ordered once for all the page's tables. Tables are read cheapest
    // first, each on what the page's budget has left: a table that runs out gives nothing, and
    // the cheaper ones are read as on a page of their own.
    const PageCharOrder order(finder.chars());
    PageTextBudget page = PageTextBudget::for_page(finder.chars().size(), limits);
    std::vector<std::uint64_t> estimate;
    estimate.reserve(tables.size());
    for (const Table& table : tables) estimate.push_back(table.char_tests_estimate(order));
    std::vector<std::size_t> reading(tables.size());
    std::iota(reading.begin(), reading.end(), std::size_t{0});
    // Sorts indices and leaves the tables in place: estimates of 300, 40 and 120 are read in the
    // order 1, 2, 0. Equal estimates keep the order in which the tables were found.
    std::stable_sort(reading.begin(), reading.end(),
                     [&](std::size_t a, std::size_t b) { return estimate[a] < estimate[b]; });
    // One place per table, so the results come out in the order found, whatever the reading order
    // was.
    std::vector<std::optional<TableRows>> read(tables.size());
    for (std::size_t t : reading) {
      // Works on a copy, so each table starts with `exceeded` clear.
      PageTextBudget attempt = page;
      TableRows rows = tables[t].extract(finder.chars(), order, settings.text_settings, arena,
                                         attempt);
      // Only the remainders go back to the page: what a failing table used stays spent, but its
      // `exceeded` marks do not pass to the next table.
      page.char_tests_left = attempt.char_tests_left;
      page.layout.bytes_left = attempt.layout.bytes_left;
      if (attempt.exceeded != TableBudget::None) {
        // A limit already noted by the search, or by a table read earlier, stays the one reported.
        if (passed == TableBudget::None) passed = attempt.exceeded;
        continue;
      }
      read[t] = std::move(rows);
    }
    // Tables that ran out are skipped, so the result can be shorter than `tables` and its
    // positions need not match those of find_tables().
    for (std::optional<TableRows>& rows : read) {
      if (rows) result.push_back(std::move(*rows));
    }
  }
  if (passed != TableBudget::None) {
    trace_budget(passed);
    if (exceeded) *exceeded = passed;
  }
  return result;
}

}  // namespace kordune::table
