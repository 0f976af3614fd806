// PageLabels: the label texts of a document's pages (i, ii, 1, A-3, ...) in page order, read
// from the catalog's /PageLabels number tree. An iterator that only moves forward; consumers
// that need page 0 again make a new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/object.h"
#include "core/result.h"

namespace kordune {

class PDFDocument;

// One numbering range of the tree: it starts at `first_page` and its dictionary may hold
// /S (style name), /P (prefix text string) and /St (first number).
struct LabelRange {
  std::int64_t first_page = 0;
  Dict attrs;
};

class PageLabels {
 public:
  // Reads the catalog's /PageLabels tree into an iterator over `page_count` labels. NoPageLabels
  // when the entry is absent or holds no range; a malformed tree fails with a TypeError or the
  // resolution error met.
  static Result<PageLabels> read(const PDFDocument& doc, std::size_t page_count);

  // The ranges of a number-tree node and all its descendants, stably sorted by first page.
  static Result<std::vector<LabelRange>> parse_number_tree(const PDFDocument& doc,
                                                           const Dict& node);

  // An iterator over `ranges` (sorted; at least one) that labels pages 0 to page_count - 1.
  // Pages before the first range get empty labels.
  static PageLabels from_ranges(std::vector<LabelRange> ranges, std::size_t page_count);

  // The next page's label, or nullopt once `page_count` labels were produced.
  std::optional<std::string> next();
  // Skips up to `n` labels; returns how many were skipped.
  std::size_t advance_by(std::size_t n);
  // The label `n` positions ahead (nth(0) is next()).
  std::optional<std::string> nth(std::size_t n);

 private:
  PageLabels(std::vector<LabelRange> ranges, std::size_t page_count);
  void init_range(std::size_t i);

  std::vector<LabelRange> ranges_;
  std::size_t range_idx_ = 0;
  std::int64_t current_value_ = 1;
  std::int64_t current_page_ = 0;
  std::optional<std::int64_t> range_end_;
  std::optional<std::string> style_;
  std::string prefix_;
  std::size_t page_count_ = 0;
};

// Lower-case Roman numeral of `value` (empty for 0), with as many leading "m" as the
// thousands need; nullopt above kMaxRomanLabelValue, whose numerals would be absurdly long.
inline constexpr std::uint32_t kMaxRomanLabelValue = 100'000;
std::optional<std::string> format_roman(std::uint32_t value);

// The number part of a label in style "D", "r", "R", "a" or "A"; empty for any other style.
std::string format_label_number(std::string_view style, std::int64_t value);

}  // namespace kordune
