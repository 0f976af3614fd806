#include "core/layout/table/table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "table/table_test_support.h"

namespace kordune::table {
namespace {

using testing::make_char;
using testing::TestArena;

using Row = std::vector<std::optional<std::string>>;
const std::optional<std::string> kNone;

std::vector<std::vector<std::optional<double>>> slot_x0s(const Table& table) {
  std::vector<std::vector<std::optional<double>>> out;
  for (const CellGroup& row : table.rows()) {
    auto& slots = out.emplace_back();
    for (const auto& cell : row.cells) {
      slots.push_back(cell ? std::optional(cell->x0) : std::nullopt);
    }
  }
  return out;
}

TEST(TableTest, RowsAndColumns) {
  using Slots = std::vector<std::vector<std::optional<double>>>;
  // A cell spanning two columns fills only its own slot.
  EXPECT_EQ(slot_x0s(Table{{{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 10, 20, 20}}}),
            (Slots{{0, 10}, {0, std::nullopt}}));
  // A cell spanning two rows belongs to the upper one.
  EXPECT_EQ(slot_x0s(Table{{{10, 10, 20, 20}, {0, 0, 10, 20}, {10, 0, 20, 10}}}),
            (Slots{{0, 10}, {std::nullopt, 10}}));
  // Tops within the machine epsilon share a row; any larger difference does not.
  EXPECT_EQ(slot_x0s(Table{{{0, 0, 10, 10}, {10, 1e-17, 20, 10}}}).size(), 1u);
  EXPECT_EQ(slot_x0s(Table{{{0, 0, 10, 10}, {10, 1e-15, 20, 10}}}).size(), 2u);
  // Columns whose x0 differ at all stay apart.
  EXPECT_EQ(slot_x0s(Table{{{0, 0, 10, 10}, {1e-300, 10, 10, 20}}}),
            (Slots{{0, std::nullopt}, {std::nullopt, 1e-300}}));
}

TEST(TableTest, LaterCellOfOneX0FillsTheSlot) {
  const Table table{{{0, 0, 10, 10}, {0, 1e-17, 30, 10}}};
  const std::vector<CellGroup> rows = table.rows();
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].cells.size(), 1u);
  EXPECT_EQ(rows[0].cells[0]->x1, 30);
}

TEST(TableTest, CharactersGoToTheCellHoldingTheirCentre) {
  TestArena arena;
  // Two columns, two rows: (0..10, 10..20) x (0..10, 10..20).
  const Table table{{{0, 0, 10, 10}, {0, 10, 10, 20}, {10, 0, 20, 10}, {10, 10, 20, 20}}};
  const std::vector<CharObj> chars = {
      make_char(arena, "a", 2, 2, 6, 6),      // top-left
      make_char(arena, "r", 8, 2, 12, 6),     // centre x 10: right-hand cell
      make_char(arena, "l", 2, 8, 6, 12),     // centre y 10: lower cell
      make_char(arena, "o", 18, 18, 22, 22),  // centre (20, 20): outside
      make_char(arena, "b", 6, 2, 9, 6),      // after a in the top-left cell
  };
  const TableRows rows = table.extract(chars, TextSettings{}, arena);
  EXPECT_EQ(rows, (TableRows{Row{"ab", "r"}, Row{"l", ""}}));
}

TEST(TableTest, EmptyTableTextsAndAbsentSlots) {
  TestArena arena;
  const Table table{{{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 10, 20, 20}, {0, 20, 5, 20}}};
  // The last cell has zero height: it receives no character.
  const std::vector<CharObj> chars = {make_char(arena, "x", 1, 19.5, 3, 20.5)};
  EXPECT_EQ(table.extract(chars, TextSettings{}, arena),
            (TableRows{Row{"", ""}, Row{"", kNone}, Row{"", kNone}}));
}

TEST(TableTest, SharedCharacterOrderGivesTheSameRows) {
  TestArena arena;
  const Table table{{{0, 0, 10, 10}, {10, 0, 20, 10}}};
  std::vector<CharObj> chars;
  for (int i = 0; i < 40; ++i) {
    const double x = (i * 7) % 19;
    chars.push_back(make_char(arena, std::string(1, static_cast<char>('a' + i % 26)), x, i % 9,
                              x + 1, i % 9 + 1));
  }
  const PageCharOrder order(chars);
  PageTextBudget budget = PageTextBudget::for_page(chars.size(), TableLimits{});
  EXPECT_EQ(table.extract(chars, order, TextSettings{}, arena, budget),
            table.extract(chars, TextSettings{}, arena));
  // Each band of characters is read once per page: 40 characters, 2 cells, 40 assignments
  // at most. A budget below what this table needs gives no rows.
  PageTextBudget small;
  small.char_tests_left = 5;
  EXPECT_TRUE(table.extract(chars, order, TextSettings{}, arena, small).empty());
  EXPECT_EQ(small.exceeded, TableBudget::CellChars);
}

}  // namespace
}  // namespace kordune::table
