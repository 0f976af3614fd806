/*
 * Turns a set of cell boxes into a grid and fills the grid with text. rows() sorts the cells into
 * rows and columns; extract() walks that grid, gathers the characters whose centres fall in each
 * cell and hands their indices to the text functions. PageCharOrder keeps the characters sorted by
 * vertical middle, so a cell's vertical span is found by binary search. The work is charged to a
 * PageTextBudget that a caller can carry from one table to the next.
 */
#include "core/layout/table/table.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/layout/table/cell_text.h"
#include "core/layout/table/detail/float_order.h"

namespace kordune::table {
namespace {

// Compared with a strict less-than. Neighbouring doubles of magnitude 1 or more lie at least this
// far apart, so tops of that size share a row only when they are equal.
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// Ascending by top, then x0; tops that do not compare (a NaN) count as equal without x0.
bool top_then_x0_less(const BBox& a, const BBox& b) {
  if (int c = detail::compare_nan_last(a.top, b.top); c != 0) return c < 0;
  if (std::isnan(a.top)) return false;
  return detail::less_nan_last(a.x0, b.x0);
}

}  // namespace

PageCharOrder::PageCharOrder(std::span<const CharObj> chars) {
  entries_.reserve(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const CharObj& c = chars[i];
    entries_.push_back({(c.top + c.bottom) * 0.5, (c.x0 + c.x1) * 0.5, i});
  }
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return detail::less_nan_last(a.v_mid, b.v_mid);
  });
}

std::span<const PageCharOrder::Entry> PageCharOrder::band(double top, double bottom) const {
  // Negated so that a NaN bound also gives an empty band. Past this point top < bottom, so the
  // second search may start where the first one ended; NaN middles sort last and fail both tests.
  if (!(top < bottom)) return {};
  const auto first = std::partition_point(entries_.begin(), entries_.end(),
                                          [&](const Entry& e) { return e.v_mid < top; });
  const auto last =
      std::partition_point(first, entries_.end(), [&](const Entry& e) { return e.v_mid < bottom; });
  return {first, last};
}

BBox Table::bbox() const {
  // Starts inverted so that the first cell replaces each side; fmin and fmax pass over a NaN
  // coordinate.
  BBox box{kInf, kInf, -kInf, -kInf};
  for (const BBox& cell : cells) {
    box.x0 = std::fmin(box.x0, cell.x0);
    box.top = std::fmin(box.top, cell.top);
    box.x1 = std::fmax(box.x1, cell.x1);
    box.bottom = std::fmax(box.bottom, cell.bottom);
  }
  return box;
}

// Cells with (x0, top) of (0, 0), (50, 0) and (0, 10) give the columns 0 and 50, a full first row
// and a second row whose slot for 50 is absent.
std::vector<CellGroup> Table::rows() const {
  std::vector<BBox> sorted = cells;
  std::stable_sort(sorted.begin(), sorted.end(), top_then_x0_less);

  std::vector<double> columns;
  columns.reserve(sorted.size());
  for (const BBox& cell : sorted) columns.push_back(cell.x0);
  std::sort(columns.begin(), columns.end(), detail::less_nan_last);
  // Of consecutive values whose difference is zero only the first stays.
  columns.erase(std::unique(columns.begin(), columns.end(),
                            [](double kept, double next) { return next - kept == 0.0; }),
                columns.end());

  std::vector<CellGroup> rows;
  std::size_t start = 0;
  while (start < sorted.size()) {
    // A row continues while each top is within the machine epsilon of the one before.
    std::size_t end = start + 1;
    // A NaN top fails this test, so its cell gets a row of its own.
    while (end < sorted.size() && std::fabs(sorted[end].top - sorted[end - 1].top) < kEpsilon) {
      ++end;
    }
    // The row's cells by x0, in row order within one x0, so the last one of an x0 fills its
    // slot.
    std::vector<const BBox*> by_x0;
    for (std::size_t k = start; k < end; ++k) by_x0.push_back(&sorted[k]);
    std::stable_sort(by_x0.begin(), by_x0.end(), [](const BBox* a, const BBox* b) {
      return detail::less_nan_last(a->x0, b->x0);
    });
    CellGroup& row = rows.emplace_back();
    row.cells.reserve(columns.size());
    // Moves only forward: by_x0 and columns are sorted by the same order, so a column can resume
    // where the one before it stopped.
    std::size_t next = 0;
    for (double column : columns) {
      while (next < by_x0.size() && detail::less_nan_last(by_x0[next]->x0, column)) ++next;
      std::optional<BBox> slot;
      for (std::size_t k = next; k < by_x0.size() && detail::same_key(by_x0[k]->x0, column); ++k) {
        slot = *by_x0[k];
      }
      row.cells.push_back(slot);
    }
    start = end;
  }
  return rows;
}

PageTextBudget PageTextBudget::for_page(std::size_t char_count, const TableLimits& limits) {
  PageTextBudget budget;
  budget.char_tests_left =
      limits.cell_char_tests_floor + limits.cell_char_tests_per_char * char_count;
  budget.layout.bytes_left = limits.max_layout_text_bytes;
  return budget;
}

TableRows Table::extract(std::span<const CharObj> chars, const TextSettings& settings,
                         const ArenaLookup& arena) const {
  const PageCharOrder order(chars);
  // The budget is local, so a run past the default limits reaches the caller only as an empty
  // result.
  PageTextBudget budget = PageTextBudget::for_page(chars.size(), TableLimits{});
  return extract(chars, order, settings, arena, budget);
}

TableRows Table::extract(std::span<const CharObj> chars, const PageCharOrder& order,
                         const TextSettings& settings, const ArenaLookup& arena,
                         PageTextBudget& budget) const {
  struct Slot {
    BBox box;
    std::size_t row;
    std::size_t column;
  };
  TableRows out;
  std::vector<Slot> slots;
  const std::vector<CellGroup> grid = rows();
  for (std::size_t r = 0; r < grid.size(); ++r) {
    // Entries start absent and only slots with a cell are written below, which keeps a missing
    // cell apart from an empty one.
    out.emplace_back(grid[r].cells.size());
    for (std::size_t c = 0; c < grid[r].cells.size(); ++c) {
      if (grid[r].cells[c]) slots.push_back({*grid[r].cells[c], r, c});
    }
  }
  // Cells sharing their vertical span (the cells of a row, usually) read the characters of that
  // band once, ordered by their horizontal middle.
  std::vector<std::size_t> by_band(slots.size());
  for (std::size_t k = 0; k < slots.size(); ++k) by_band[k] = k;
  std::stable_sort(by_band.begin(), by_band.end(), [&](std::size_t a, std::size_t b) {
    const BBox& p = slots[a].box;
    const BBox& q = slots[b].box;
    if (int c = detail::compare_nan_last(p.top, q.top); c != 0) return c < 0;
    return detail::less_nan_last(p.bottom, q.bottom);
  });
  std::vector<std::pair<double, std::size_t>> band;  // (h_mid, character index)
  // Takes the tests off the budget, or marks it exceeded and leaves the remainder as it was. Tests
  // charged before a refusal stay spent.
  auto charge = [&](std::uint64_t tests) {
    if (tests > budget.char_tests_left) {
      budget.exceeded = TableBudget::CellChars;
      return false;
    }
    budget.char_tests_left -= tests;
    return true;
  };
  for (std::size_t g = 0; g < by_band.size();) {
    const BBox& first = slots[by_band[g]].box;
    std::size_t end = g + 1;
    while (end < by_band.size() && detail::same_key(slots[by_band[end]].box.top, first.top) &&
           detail::same_key(slots[by_band[end]].box.bottom, first.bottom)) {
      ++end;
    }
    // The characters whose centre lies in [top, bottom): a run of the page's order.
    band.clear();
    for (const PageCharOrder::Entry& entry : order.band(first.top, first.bottom)) {
      band.emplace_back(entry.h_mid, entry.index);
    }
    std::sort(band.begin(), band.end(), [](const auto& a, const auto& b) {
      return detail::less_nan_last(a.first, b.first);
    });
    // Charged once per band, however many cells share it: a row of 5 cells over 40 characters
    // costs 40 here, plus the characters each cell takes below.
    if (!charge(band.size())) return {};
    for (; g < end; ++g) {
      const Slot& slot = slots[by_band[g]];
      std::vector<CharId> ids;
      if (slot.box.x0 < slot.box.x1) {
        // The band is sorted by h_mid, so a cell's characters form one run. A centre exactly on
        // the border x = 50 between two cells goes to the right-hand one only.
        auto it = std::partition_point(band.begin(), band.end(),
                                       [&](const auto& e) { return e.first < slot.box.x0; });
        for (; it != band.end() && it->first < slot.box.x1; ++it) ids.push_back(it->second);
      }
      // Running out drops the whole table, so no rows come back with some of their cells unread.
      if (!charge(ids.size())) return {};
      std::optional<std::string>& text = out[slot.row][slot.column];
      if (ids.empty()) {
        text = std::string();
        continue;
      }
      // The ids arrive by horizontal middle; sorting them restores character-list order.
      std::sort(ids.begin(), ids.end());
      if (settings.layout) {
        text = extract_text_from_char_ids_layout(chars, ids, settings, slot.box, arena,
                                                 budget.layout);
        if (budget.layout.exceeded) {
          budget.exceeded = TableBudget::LayoutText;
          return {};
        }
      } else {
        text = extract_text_from_char_ids(chars, ids, settings, arena);
      }
    }
  }
  return out;
}

// Counts a band again for each cell that shares it, unlike extract(): 5 cells over the same 40
// characters count 200 here.
std::uint64_t Table::char_tests_estimate(const PageCharOrder& order) const {
  std::uint64_t estimate = 0;
  for (const BBox& cell : cells) estimate += order.band(cell.top, cell.bottom).size();
  return estimate;
}

}  // namespace kordune::table
