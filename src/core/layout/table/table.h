// A found table: a set of cell boxes that share corner points, laid out as rows and columns,
// and read as rows of optional cell texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/arena/arena_lookup.h"
#include "core/layout/table/cell_text_layout.h"
#include "core/layout/table/table_limits.h"
#include "core/layout/table/table_objects.h"
#include "core/layout/table/table_settings.h"

namespace kordune::table {

// One row of a table: one slot per column, holding the row's cell that starts there.
struct CellGroup {
  std::vector<std::optional<BBox>> cells;
};

// A table's text: rows of one entry per column; absent where no cell starts in that column of
// the row, empty for a cell without characters.
using TableRow = std::vector<std::optional<std::string>>;
using TableRows = std::vector<TableRow>;

// The page's characters by the vertical middle of their boxes, computed once per page and
// shared by all its tables.
class PageCharOrder {
 public:
  explicit PageCharOrder(std::span<const CharObj> chars);

  struct Entry {
    double v_mid;
    double h_mid;
    std::size_t index;
  };
  // Ascending by v_mid (NaN last), then by index.
  std::span<const Entry> entries() const { return entries_; }
  // The entries whose v_mid lies in [top, bottom).
  std::span<const Entry> band(double top, double bottom) const;

 private:
  std::vector<Entry> entries_;
};

// What reading the cells of one page may still cost: characters tested against cells, and
// layout-mode text. Once either runs out, `exceeded` says which.
struct PageTextBudget {
  std::uint64_t char_tests_left = 0;
  LayoutTextBudget layout;
  TableBudget exceeded = TableBudget::None;

  static PageTextBudget for_page(std::size_t char_count, const TableLimits& limits);
};

struct Table {
  std::vector<BBox> cells;

  // The union of the cells; (+inf, +inf, -inf, -inf) without cells.
  BBox bbox() const;

  // Rows by equal top (cells whose tops differ by less than the machine epsilon), top row
  // first; columns by the distinct x0 values of all cells.
  std::vector<CellGroup> rows() const;

  // Each cell's text from the characters whose box centre lies in the cell's half-open box
  // [x0, x1) x [top, bottom), in character-list order.
  TableRows extract(std::span<const CharObj> chars, const TextSettings& settings,
                    const ArenaLookup& arena) const;
  // The same with the page's character order built once, drawing on the page's budget; empty
  // once the budget is exceeded.
  TableRows extract(std::span<const CharObj> chars, const PageCharOrder& order,
                    const TextSettings& settings, const ArenaLookup& arena,
                    PageTextBudget& budget) const;

  // What reading the table costs at most, roughly: over all cells, the characters in each
  // cell's vertical span. Cheap to compute; it orders a page's tables for reading.
  std::uint64_t char_tests_estimate(const PageCharOrder& order) const;
};

}  // namespace kordune::table
