#include "core/layout/table/table.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/layout/table/cell_text.h"
#include "core/layout/table/detail/float_order.h"

namespace kordune::table {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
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

BBox Table::bbox() const {
  BBox box{kInf, kInf, -kInf, -kInf};
  for (const BBox& cell : cells) {
    box.x0 = std::fmin(box.x0, cell.x0);
    box.top = std::fmin(box.top, cell.top);
    box.x1 = std::fmax(box.x1, cell.x1);
    box.bottom = std::fmax(box.bottom, cell.bottom);
  }
  return box;
}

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

TableRows Table::extract(std::span<const CharObj> chars, const TextSettings& settings,
                         const ArenaLookup& arena) const {
  const PageCharOrder order(chars);
  LayoutTextBudget budget;
  return extract(chars, order, settings, arena, budget);
}

TableRows Table::extract(std::span<const CharObj> chars, const PageCharOrder& order,
                         const TextSettings& settings, const ArenaLookup& arena,
                         LayoutTextBudget& budget) const {
  const std::span<const PageCharOrder::Entry> entries = order.entries();
  TableRows out;
  for (const CellGroup& row : rows()) {
    TableRow& texts = out.emplace_back();
    texts.reserve(row.cells.size());
    for (const std::optional<BBox>& cell : row.cells) {
      if (!cell) {
        texts.emplace_back();
        continue;
      }
      // The characters whose centre lies in [x0, x1) x [top, bottom); the order's v_mid range
      // [top, bottom) holds every candidate.
      std::vector<CharId> ids;
      if (cell->top < cell->bottom && cell->x0 < cell->x1) {
        const auto first = std::partition_point(entries.begin(), entries.end(), [&](const auto& e) {
          return e.v_mid < cell->top;
        });
        for (auto it = first; it != entries.end() && it->v_mid < cell->bottom; ++it) {
          if (it->h_mid >= cell->x0 && it->h_mid < cell->x1) ids.push_back(it->index);
        }
        std::sort(ids.begin(), ids.end());
      }
      if (ids.empty()) {
        texts.emplace_back(std::string());
      } else if (settings.layout) {
        texts.emplace_back(
            extract_text_from_char_ids_layout(chars, ids, settings, *cell, arena, budget));
        if (budget.exceeded) return {};
      } else {
        texts.emplace_back(extract_text_from_char_ids(chars, ids, settings, arena));
      }
    }
  }
  return out;
}

}  // namespace kordune::table
