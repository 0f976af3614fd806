/*
 * Turns a cell's characters into plain text by way of words and lines. Ids are resolved to
 * pointers, words are built from those, clustered by position along line_dir, and each cluster is
 * sorted along char_dir. Under Ltr, a line with right-to-left script then has its words regrouped
 * by class. The finished line strings go to textmap_to_string, which settles line order, character
 * reversal and whether lines are read as rows or columns. Words and characters are passed around
 * as pointers, so their owners must stay in place until the strings are built.
 */
#include "core/layout/table/cell_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

#include "core/layout/table/clustering.h"
#include "core/layout/table/detail/float_order.h"
#include "core/layout/table/detail/text_scan.h"

namespace kordune::table {
namespace {

using WordRef = const WordObj*;

// Whole ranges count, both ends included, so digits match as well as letters: U+0660, an
// Arabic-Indic digit, is enough.
bool is_rtl_script(UChar32 c) {
  static constexpr std::pair<UChar32, UChar32> kRanges[] = {
      {0x0590, 0x05FF}, {0x0600, 0x06FF}, {0x0750, 0x077F},   {0x0870, 0x08FF},
      {0xFB1D, 0xFDFF}, {0xFE70, 0xFEFF}, {0x10E60, 0x10E7F}, {0x1EE00, 0x1EEFF},
  };
  return std::any_of(std::begin(kRanges), std::end(kRanges),
                     [c](const auto& range) { return c >= range.first && c <= range.second; });
}

template <class Pred>
bool any_code_point(std::string_view text, Pred&& pred) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    // Ill-formed UTF-8 gives a negative c and is passed over, so the predicate sees valid code
    // points only. Empty text yields false.
    if (c >= 0 && pred(c)) return true;
  }
  return false;
}

// Lines running along Ltr or Rtl, read as rows: row k holds the k-th scalar of every line,
// lines padded to one length (in front for Btt, behind otherwise).
std::string columns_to_rows(const std::vector<std::string>& lines, TextDir char_dir) {
  // The pieces are views into `lines`, which must not change until the rows are written.
  std::vector<std::vector<std::string_view>> columns;
  columns.reserve(lines.size());
  std::size_t rows = 0;
  for (const std::string& line : lines) {
    columns.push_back(detail::split_scalars(line));
    rows = std::max(rows, columns.back().size());
  }
  std::string out;
  for (std::size_t k = 0; k < rows; ++k) {
    if (k > 0) out.push_back('\n');
    for (const std::vector<std::string_view>& column : columns) {
      // For "abc" and "z", rows is 3 and the second pad is 2: Btt gives "a ", "b ", "cz", while
      // other directions give "az", "b ", "c ".
      const std::size_t pad = rows - column.size();
      if (char_dir == TextDir::Btt) {
        if (k < pad) {
          out.push_back(' ');
        } else {
          out.append(column[k - pad]);
        }
      } else if (k < column.size()) {
        out.append(column[k]);
      } else {
        out.push_back(' ');
      }
    }
  }
  return out;
}

}  // namespace

std::string extract_text_from_char_ids(std::span<const CharObj> chars, std::span<const CharId> ids,
                                       const TextSettings& settings, const ArenaLookup& arena) {
  if (ids.empty()) return {};
  std::vector<CharRef> refs;
  refs.reserve(ids.size());
  // An index past the list is a caller error; it is skipped rather than read.
  for (CharId id : ids) {
    // The order of ids and any repeats carry over into refs.
    if (id < chars.size()) refs.push_back(&chars[id]);
  }
  return extract_text_refs(refs, settings, arena);
}

std::string extract_text_refs(std::span<const CharRef> chars, const TextSettings& settings,
                              const ArenaLookup& arena) {
  if (chars.empty()) return {};
  // refs and the clustered lines point into this vector, so it must neither grow nor go away
  // before the line texts are joined.
  const std::vector<WordObj> words = extract_words_refs(chars, settings, arena);
  std::vector<WordRef> refs;
  refs.reserve(words.size());
  for (const WordObj& word : words) refs.push_back(&word);
  const TextDir line_dir = settings.line_dir;
  const TextDir char_dir = settings.char_dir;
  // The tolerance belongs to the axis along which lines follow one another, not the axis along
  // which characters run.
  const double tolerance = runs_vertically(line_dir) ? settings.y_tolerance : settings.x_tolerance;
  std::vector<std::string> line_texts;
  for (std::vector<WordRef>& line : cluster_objects(
           refs, [&](WordRef w) { return get_line_cluster_key(line_dir, *w); }, tolerance,
           false)) {
    // Stable, so words with equal keys keep their cluster order.
    std::stable_sort(line.begin(), line.end(), [&](WordRef a, WordRef b) {
      return detail::less_nan_last(get_line_cluster_key(char_dir, *a),
                                   get_line_cluster_key(char_dir, *b));
    });
    const bool rtl = std::any_of(line.begin(), line.end(),
                                 [](WordRef w) { return contains_rtl_script(w->text); });
    // Limited to Ltr because textmap_to_string already reverses each line scalar by scalar for
    // Rtl.
    if (char_dir == TextDir::Ltr && rtl) {
      line = reorder_visual_words_for_rtl_line(line);
    }
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (i > 0) text.push_back(' ');
      text += line[i]->text;
    }
    line_texts.push_back(std::move(text));
  }
  return textmap_to_string(std::move(line_texts), line_dir, char_dir);
}

bool contains_rtl_script(std::string_view text) { return any_code_point(text, is_rtl_script); }

// The script test must come first: Hebrew and Arabic letters are Alphabetic too and would
// otherwise come out as Ltr. "12" matches neither test and is Neutral.
WordBidiClass word_bidi_class(std::string_view text) {
  if (contains_rtl_script(text)) return WordBidiClass::Rtl;
  const auto alphabetic = [](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) != 0; };
  if (any_code_point(text, alphabetic)) return WordBidiClass::Ltr;
  return WordBidiClass::Neutral;
}

std::vector<const WordObj*> reorder_visual_words_for_rtl_line(
    std::span<const WordObj* const> words) {
  struct Run {
    WordBidiClass cls;
    std::vector<WordRef> words;
  };
  // Neutral words form runs of their own and keep their inner order. With R for right-to-left
  // words, R1 R2 12 34 R3 splits into three runs and comes out as R3 12 34 R2 R1.
  std::vector<Run> runs;
  for (WordRef word : words) {
    const WordBidiClass cls = word_bidi_class(word->text);
    if (runs.empty() || runs.back().cls != cls) runs.push_back(Run{cls, {}});
    runs.back().words.push_back(word);
  }
  std::vector<WordRef> out;
  out.reserve(words.size());
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    if (run->cls == WordBidiClass::Rtl) {
      out.insert(out.end(), run->words.rbegin(), run->words.rend());
    } else {
      out.insert(out.end(), run->words.begin(), run->words.end());
    }
  }
  return out;
}

std::string textmap_to_string(std::vector<std::string> lines, TextDir line_dir, TextDir char_dir) {
  if (line_dir == TextDir::Btt || line_dir == TextDir::Rtl) {
    std::reverse(lines.begin(), lines.end());
  }
  if (char_dir == TextDir::Rtl) {
    for (std::string& line : lines) {
      // Reversal goes by scalar, as reversing bytes would break multi-byte UTF-8. The views point
      // into line, so the copy is completed before line is replaced.
      std::vector<std::string_view> scalars = detail::split_scalars(line);
      std::string reversed;
      reversed.reserve(line.size());
      for (auto it = scalars.rbegin(); it != scalars.rend(); ++it) reversed.append(*it);
      line = std::move(reversed);
    }
  }
  if (!runs_vertically(line_dir)) return columns_to_rows(lines, char_dir);
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out += lines[i];
  }
  return out;
}

}  // namespace kordune::table
