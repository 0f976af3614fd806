/*
 * Turns sorted label ranges into label texts, one page at a time. from_ranges puts a range at page
 * 0 in front when the list does not begin with one, and loads the first range. init_range copies a
 * range's style, prefix, start number and end into the iterator's state; next() builds a label
 * from that state, advances it and loads the following range once the end is reached. Skipping
 * goes through next() too, so no range change is missed.
 */
#include "core/document/page_labels.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/utils/text.h"

namespace kordune {

// Only the remainder below 1000 goes to format_int_roman: 4009 gives mmmm followed by ix.
std::optional<std::string> format_roman(std::uint32_t value) {
  if (value > kMaxRomanLabelValue) return std::nullopt;
  std::string out(value / 1000, 'm');
  if (std::uint32_t rest = value % 1000; rest != 0) out += *format_int_roman(rest);
  return out;
}

std::string format_label_number(std::string_view style, std::int64_t value) {
  if (style.size() != 1) return {};
  // Roman and letter styles see only the low 32 bits: -1 becomes 4294967295, which format_roman
  // rejects, leaving the number empty. Style D prints the full signed value.
  const auto low_bits = static_cast<std::uint32_t>(value);
  std::string out;
  switch (style[0]) {
    case 'D':
      return fmt::format("{}", value);
    case 'r':
    case 'R':
      out = format_roman(low_bits).value_or("");
      break;
    case 'a':
    case 'A':
      out = low_bits == 0 ? std::string() : *format_int_alpha(low_bits);
      break;
    default:
      return {};
  }
  if (style[0] == 'R' || style[0] == 'A') {
    std::ranges::transform(out, out.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  }
  return out;
}

PageLabels::PageLabels(std::vector<LabelRange> ranges, std::size_t page_count)
    : ranges_(std::move(ranges)), page_count_(page_count) {}

PageLabels PageLabels::from_ranges(std::vector<LabelRange> ranges, std::size_t page_count) {
  // With a first range at page 2, the inserted range covers pages 0 and 1.
  if (ranges.empty() || ranges.front().first_page != 0) {
    ranges.insert(ranges.begin(), LabelRange{0, Dict()});
  }
  PageLabels labels(std::move(ranges), page_count);
  labels.init_range(0);
  return labels;
}

void PageLabels::init_range(std::size_t i) {
  if (i >= ranges_.size()) return;
  const LabelRange& range = ranges_[i];
  range_idx_ = i;
  current_page_ = range.first_page;

  const PDFObject* style = range.attrs.get("S");
  style_ = style && style->name_if() ? std::optional<std::string>(*style->name_if()) : std::nullopt;
  // A text string: UTF-16BE with its byte-order mark, otherwise PDFDocEncoding.
  const PDFObject* prefix = range.attrs.get("P");
  prefix_ = prefix && prefix->string_if() ? decode_text(*prefix->string_if()) : std::string();
  const PDFObject* start = range.attrs.get("St");
  current_value_ = start && start->int_if() ? *start->int_if() : 1;

  if (i + 1 < ranges_.size()) {
    range_end_ = ranges_[i + 1].first_page;
  } else {
    // The last range runs until page_count_ stops the iteration; without the reset, the end of the
    // range before it would still apply.
    range_end_.reset();
  }
}

// With style r from page 0, and style D with prefix A- from page 2, four pages give i, ii, A-1,
// A-2, then nullopt.
std::optional<std::string> PageLabels::next() {
  if (static_cast<std::size_t>(current_page_) >= page_count_) return std::nullopt;
  // Ranges declared for the same page replace each other: the last one of them applies. Entering
  // only one per label would restart the page count and hand out more labels than pages.
  while (range_end_ && current_page_ >= *range_end_) init_range(range_idx_ + 1);
  std::string label = prefix_;
  if (style_) label += format_label_number(*style_, current_value_);
  // Wrap-around instead of overflow for /St values near the integer limit.
  current_page_ = static_cast<std::int64_t>(static_cast<std::uint64_t>(current_page_) + 1);
  current_value_ = static_cast<std::int64_t>(static_cast<std::uint64_t>(current_value_) + 1);
  return label;
}

std::size_t PageLabels::advance_by(std::size_t n) {
  std::size_t skipped = 0;
  while (skipped < n && next()) ++skipped;
  return skipped;
}

std::optional<std::string> PageLabels::nth(std::size_t n) {
  if (advance_by(n) < n) return std::nullopt;
  return next();
}

}  // namespace kordune
