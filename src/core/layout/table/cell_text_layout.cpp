/*
 * Lays a cell's words out on a character grid and returns it as text. write_grid clusters the
 * words into lines, turns each distance from the cell's starting side into a target row or column,
 * and emits newlines and spaces until the running counters reach it. Output goes through GridText,
 * which charges a budget shared by reference; the first refused write ends the grid and the
 * partial text is discarded. With default directions, the finished grid is finally put into
 * display order.
 */
#include "core/layout/table/cell_text_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/layout/bidi.h"
#include "core/layout/table/clustering.h"
#include "core/layout/table/detail/float_order.h"
#include "core/layout/table/detail/text_scan.h"

namespace kordune::table {
namespace {

// Box sizes and word distances are divided by the same pitches, so the grid's extent and the word
// positions use one scale.
constexpr double kColumnPitch = 7.25;
constexpr double kRowPitch = 13.0;
// Target rows and columns are clamped to this magnitude before counters are subtracted from
// them; the counters never exceed the text budget, so nothing overflows.
constexpr std::int64_t kTargetClamp = std::int64_t{1} << 62;

// For these directions the origin is the bottom or right side, so distances into the box come out
// negative and callers flip their sign.
bool runs_backwards(TextDir dir) { return dir == TextDir::Btt || dir == TextDir::Rtl; }

// A distance of 15 at pitch 7.25 is 2.07 and gives column 2. NaN gives 0, and infinities end at
// the clamp.
std::int64_t clamped_target(double distance, double pitch) {
  return std::clamp(round_to_int64(distance / pitch), -kTargetClamp, kTargetClamp);
}

// Appends to the grid text while the page's budget lasts.
class GridText {
 public:
  // The budget is held by reference, so it must outlive this object, and what is spent here stays
  // spent for the caller's next cell.
  explicit GridText(LayoutTextBudget& budget) : budget_(budget) {}

  bool spaces(std::int64_t count) {
    if (count <= 0) return true;
    // Charged before the append, so an enormous count is refused before memory is requested for
    // it.
    if (!take(static_cast<std::uint64_t>(count))) return false;
    text_.append(static_cast<std::size_t>(count), ' ');
    return true;
  }
  bool newline() {
    if (!take(1)) return false;
    text_.push_back('\n');
    return true;
  }
  bool append(std::string_view piece) {
    if (!take(piece.size())) return false;
    text_.append(piece);
    return true;
  }
  // Empty text counts as a row start, which lets a blank first row be filled like later ones.
  bool ends_row() const { return text_.empty() || text_.back() == '\n'; }
  void drop_final_newline() {
    if (!text_.empty() && text_.back() == '\n') text_.pop_back();
  }
  std::string take_text() { return std::move(text_); }

 private:
  // All or nothing: a request that does not fit takes no bytes but sets exceeded, after which even
  // a smaller one is refused.
  bool take(std::uint64_t bytes) {
    if (budget_.exceeded || bytes > budget_.bytes_left) {
      budget_.exceeded = true;
      return false;
    }
    budget_.bytes_left -= static_cast<std::size_t>(bytes);
    return true;
  }

  LayoutTextBudget& budget_;
  std::string text_;
};

// Writes the grid; false once the budget is spent.
bool write_grid(std::vector<WordEntry>& entries, const TextSettings& settings, const BBox& cell,
                const ArenaLookup& arena, GridText& out) {
  const std::int64_t width_chars = round_to_int64(cell.width() / kColumnPitch);
  const std::int64_t height_chars = round_to_int64(cell.height() / kRowPitch);
  const TextDir line_dir = settings.line_dir;
  const TextDir char_dir = settings.char_dir;
  auto line_key = [&](const WordEntry& e) { return get_line_cluster_key(line_dir, e.word); };
  // With use_text_flow the entries keep the order they were extracted in, both here and within
  // each line below.
  if (!settings.use_text_flow) {
    std::stable_sort(entries.begin(), entries.end(), [&](const WordEntry& a, const WordEntry& b) {
      return detail::less_nan_last(line_key(a), line_key(b));
    });
  }
  std::vector<const WordEntry*> refs;
  refs.reserve(entries.size());
  for (const WordEntry& entry : entries) refs.push_back(&entry);
  const double tolerance = runs_vertically(line_dir) ? settings.y_tolerance : settings.x_tolerance;
  std::vector<std::vector<const WordEntry*>> lines = cluster_objects(
      refs, [&](const WordEntry* e) { return line_key(*e); }, tolerance, settings.use_text_flow);

  const double y_origin = bbox_origin(cell, line_dir);
  const double x_origin = bbox_origin(cell, char_dir);
  std::int64_t num_newlines = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::vector<const WordEntry*>& line = lines[i];
    // The row comes from the cluster's first word before the sort along char_dir; sorting earlier
    // could put another word in front and change the row.
    double line_distance = word_position(line.front()->word, line_dir) - y_origin;
    if (runs_backwards(line_dir)) line_distance = -line_distance;
    const std::int64_t target_row = clamped_target(line_distance, kRowPitch);
    // num_newlines is the current row. At row 2 with target 5, three breaks follow; a next line
    // also aimed at 5 still gets one break and lands on row 6. The first line may need none.
    const std::int64_t breaks = std::max<std::int64_t>(target_row - num_newlines, i > 0 ? 1 : 0);
    for (std::int64_t k = 0; k < breaks; ++k) {
      // The row being closed is blank: fill it.
      if (width_chars > 0 && out.ends_row() && !out.spaces(width_chars)) return false;
      if (!out.newline()) return false;
    }
    num_newlines += breaks;

    if (!settings.use_text_flow) {
      std::stable_sort(line.begin(), line.end(), [&](const WordEntry* a, const WordEntry* b) {
        return detail::less_nan_last(get_line_cluster_key(char_dir, a->word),
                                     get_line_cluster_key(char_dir, b->word));
      });
    }
    // Counted in scalars, not bytes, so multi-byte characters do not shift later columns.
    std::int64_t line_len = 0;
    for (const WordEntry* entry : line) {
      double column_distance = word_position(entry->word, char_dir) - x_origin;
      if (runs_backwards(char_dir)) column_distance = -column_distance;
      const std::int64_t target_column = clamped_target(column_distance, kColumnPitch);
      // The comparison adds a minimum of one space once the line has content: at length 5 with
      // target 3, max(-2, 1) gives 1, so words never run together.
      const std::int64_t spaces = std::max<std::int64_t>(target_column - line_len, line_len > 0);
      if (!out.spaces(spaces)) return false;
      line_len += std::max<std::int64_t>(spaces, 0);
      for (CharRef c : entry->chars) {
        const std::string text = expand_ligature(char_text(*c, arena), settings.expand_ligatures);
        if (!out.append(text)) return false;
        line_len += static_cast<std::int64_t>(detail::count_scalars(text));
      }
    }
    // Short rows are padded to the box width; longer ones are left uncut.
    if (width_chars > 0 && line_len < width_chars && !out.spaces(width_chars - line_len)) {
      return false;
    }
  }

  // Rows up to one fewer than the box's height, each filled; never ending in an added newline.
  if (height_chars <= 0) return true;
  // With height_chars 5 and num_newlines 1 this is 3: one newline ends the last line, two filled
  // rows follow, and dropping the final newline leaves four rows.
  const std::int64_t append_rows = height_chars - num_newlines - 1;
  if (append_rows <= 0) {
    out.drop_final_newline();
    return true;
  }
  if (!out.newline()) return false;
  for (std::int64_t k = 1; k < append_rows; ++k) {
    if (width_chars > 0 && !out.spaces(width_chars)) return false;
    if (!out.newline()) return false;
  }
  out.drop_final_newline();
  return true;
}

}  // namespace

std::int64_t round_to_int64(double value) {
  // NaN must be caught first, as it fails both limit comparisons and converting it to an integer
  // is undefined.
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  // 2^63 is exactly representable; every double below it converts without overflow.
  constexpr double kLimit = 9223372036854775808.0;
  if (rounded >= kLimit) return std::numeric_limits<std::int64_t>::max();
  // Strict, unlike the upper test, because -2^63 itself fits in the type.
  if (rounded < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
}

double bbox_origin(const BBox& box, TextDir dir) {
  switch (dir) {
    case TextDir::Ttb: return box.top;
    case TextDir::Btt: return box.bottom;
    case TextDir::Ltr: return box.x0;
    case TextDir::Rtl: return box.x1;
  }
  return box.top;
}

double word_position(const WordObj& word, TextDir dir) {
  switch (dir) {
    case TextDir::Ttb: return word.top;
    case TextDir::Btt: return word.bottom;
    case TextDir::Ltr: return word.x0;
    case TextDir::Rtl: return word.x1;
  }
  return word.top;
}

std::string extract_text_layout_refs(std::span<const CharRef> chars, const TextSettings& settings,
                                     const BBox& cell, const ArenaLookup& arena,
                                     LayoutTextBudget& budget) {
  std::vector<WordEntry> entries = extract_word_map(chars, settings, arena);
  // A budget spent by an earlier cell ends this one before any grid work.
  if (entries.empty() || budget.exceeded) return {};
  GridText out(budget);
  if (!write_grid(entries, settings, cell, arena, out)) return {};
  std::string text = out.take_text();
  // Runs on the finished grid, so columns are measured before normalization, which can turn one
  // presentation form into several letters.
  if (uses_default_directions(settings)) return reorder_text_for_output(text);
  return text;
}

std::string extract_text_from_char_ids_layout(std::span<const CharObj> chars,
                                              std::span<const std::size_t> ids,
                                              const TextSettings& settings, const BBox& cell,
                                              const ArenaLookup& arena, LayoutTextBudget& budget) {
  if (ids.empty()) return {};
  std::vector<CharRef> refs;
  refs.reserve(ids.size());
  // An index past the list is a caller error; it is skipped rather than read.
  for (std::size_t id : ids) {
    if (id < chars.size()) refs.push_back(&chars[id]);
  }
  return extract_text_layout_refs(refs, settings, cell, arena, budget);
}

std::string extract_text_from_char_ids_layout(std::span<const CharObj> chars,
                                              std::span<const std::size_t> ids,
                                              const TextSettings& settings, const BBox& cell,
                                              const ArenaLookup& arena) {
  // A fresh budget for each call: nothing is shared between cells, and the caller sees an overrun
  // only as empty text.
  LayoutTextBudget budget;
  return extract_text_from_char_ids_layout(chars, ids, settings, cell, arena, budget);
}

}  // namespace kordune::table
