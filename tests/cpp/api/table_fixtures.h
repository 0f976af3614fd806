// Documents for the table-road tests, built with PdfBuilder: pages with ruled grids of cell
// texts (Helvetica 10 as /F1), pages of plain text, and the geometry a caller gives for a page.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "api/driver_fixtures.h"
#include "core/api/table_page_job.h"
#include "core/document/pdf_document.h"
#include "core/layout/table/table_settings.h"

namespace kordune::api_test {

// One page: its content stream and more entries of its dictionary (e.g. "/Rotate 90").
struct TablePage {
  std::string content;
  std::string entries;
};

// A document of these pages on a US Letter media box (0 0 612 792).
inline std::string table_pages_pdf(const std::vector<TablePage>& pages) {
  std::vector<std::string> contents;
  std::vector<std::string> entries;
  for (const TablePage& page : pages) {
    contents.push_back(page.content);
    entries.push_back(page.entries);
  }
  return pages_pdf(contents, entries);
}

// A ruled grid whose cell (r, c) holds cells[r][c]: vertical rules at `xs`, horizontal rules
// at the PDF heights `ys` (top first), each cell's text 4 pt right of its left rule and 14 pt
// below its top rule. `rules` draws the rules as single lines ("lines") or one rectangle per
// cell ("rects").
inline std::string ruled_grid(std::span<const double> xs, std::span<const double> ys,
                              const std::vector<std::vector<std::string>>& cells,
                              std::string_view rules = "lines") {
  std::string out = "0.5 w ";
  if (rules == "rects") {
    for (std::size_t r = 0; r + 1 < ys.size(); ++r) {
      for (std::size_t c = 0; c + 1 < xs.size(); ++c) {
        out += fmt::format("{} {} {} {} re S ", xs[c], ys[r + 1], xs[c + 1] - xs[c],
                           ys[r] - ys[r + 1]);
      }
    }
  } else {
    for (double x : xs) out += fmt::format("{} {} m {} {} l S ", x, ys.front(), x, ys.back());
    for (double y : ys) out += fmt::format("{} {} m {} {} l S ", xs.front(), y, xs.back(), y);
  }
  for (std::size_t r = 0; r < cells.size(); ++r) {
    for (std::size_t c = 0; c < cells[r].size(); ++c) {
      out += fmt::format("BT /F1 10 Tf {} {} Td ({}) Tj ET ", xs[c] + 4, ys[r] - 14, cells[r][c]);
    }
  }
  return out;
}

// The standard 3 x 3 grid of the tests: texts "<tag> r<row>c<col>".
inline std::string grid_3x3(std::string_view tag, std::string_view rules = "lines") {
  static constexpr double xs[] = {72, 192, 312, 432};
  static constexpr double ys[] = {700, 680, 660, 640};
  std::vector<std::vector<std::string>> cells(3);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) cells[r].push_back(fmt::format("{} r{}c{}", tag, r, c));
  }
  return ruled_grid(xs, ys, cells, rules);
}

// The rows of grid_3x3(tag) as the table finder reads them.
inline table::TableRows grid_3x3_rows(std::string_view tag) {
  table::TableRows rows(3);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) rows[r].push_back(fmt::format("{} r{}c{}", tag, r, c));
  }
  return rows;
}

// Three columns of aligned words without any rule (the "text" strategy's ground).
inline std::string unruled_columns() {
  std::string out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      out += fmt::format("BT /F1 10 Tf {} {} Td (w{}{}) Tj ET ", 72 + 120 * c, 700 - 20 * r, r, c);
    }
  }
  return out;
}

// The geometry of a whole US Letter page: page area equal to the media box, nothing clipped.
inline table::PageGeometry letter_geometry(double initial_doctop = 0.0) {
  return table::PageGeometry{table::BBox{0, 0, 612, 792}, Rect{0, 0, 612, 792}, initial_doctop,
                             false};
}

}  // namespace kordune::api_test
