/*
 * Turns characters into words: they are split by uprightness, arranged in lines and cut into runs,
 * and each run is merged into one word. The extractors share one run generator and differ only in
 * what they keep of a run, so the same input gives the same words in the same order. Characters
 * travel as borrowed pointers, so the caller's characters must outlive the lines and entries
 * returned. Outside text flow, one character direction per group governs both the sorting within a
 * line and the test for a word break.
 */
#include "core/layout/table/words.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/layout/bidi.h"
#include "core/layout/table/clustering.h"
#include "core/layout/table/detail/float_order.h"
#include "core/layout/table/detail/text_scan.h"

namespace kordune::table {
namespace {

// The second values decide only when the first ones tie. A plain < on values that may be NaN would
// not give the strict weak order std::stable_sort requires.
bool sort_key_less(const std::pair<double, double>& a, const std::pair<double, double>& b) {
  if (const int first = detail::compare_nan_last(a.first, b.first); first != 0) return first < 0;
  return detail::less_nan_last(a.second, b.second);
}

// Calls fn(run) for every word run of the characters, in result order.
template <class Fn>
void for_each_word_run(std::span<const CharRef> chars, const TextSettings& settings,
                       const ArenaLookup& arena, Fn&& fn) {
  if (chars.empty()) return;
  // Upright characters first, then rotated ones: a fixed order keeps every run identical.
  std::vector<CharRef> groups[2];
  // Appending keeps the caller's order within each group, which text flow reads as it stands.
  for (CharRef c : chars) groups[c->upright ? 0 : 1].push_back(c);
  for (const std::vector<CharRef>& group : groups) {
    if (group.empty()) continue;
    std::vector<CharLine> lines;
    // Text flow takes the group as a single line, with neither clustering nor sorting, and reads
    // it in char_dir even when the characters are rotated.
    if (settings.use_text_flow) {
      lines.push_back(CharLine{group, settings.char_dir});
    } else {
      lines = iter_chars_to_lines(group, settings);
    }
    for (const CharLine& line : lines) {
      for (const std::vector<CharRef>& run :
           iter_chars_to_words(line.chars, line.char_dir, settings, arena)) {
        fn(run);
      }
    }
  }
}

}  // namespace

std::vector<WordObj> extract_words(std::span<const CharObj> chars, const TextSettings& settings,
                                   const ArenaLookup& arena) {
  std::vector<CharRef> refs;
  refs.reserve(chars.size());
  // The pointers refer to the caller's span, not to copies; refs itself is needed only during this
  // call, as a WordObj holds no character pointers.
  for (const CharObj& c : chars) refs.push_back(&c);
  return extract_words_refs(refs, settings, arena);
}

std::vector<WordObj> extract_words_refs(std::span<const CharRef> chars,
                                        const TextSettings& settings, const ArenaLookup& arena) {
  std::vector<WordObj> words;
  for_each_word_run(chars, settings, arena, [&](const std::vector<CharRef>& run) {
    words.push_back(merge_chars(run, settings, arena));
  });
  return words;
}

std::vector<WordEntry> extract_word_map(std::span<const CharRef> chars,
                                        const TextSettings& settings, const ArenaLookup& arena) {
  std::vector<WordEntry> entries;
  for_each_word_run(chars, settings, arena, [&](const std::vector<CharRef>& run) {
    entries.push_back(WordEntry{merge_chars(run, settings, arena), run});
  });
  return entries;
}

std::vector<CharLine> iter_chars_to_lines(std::span<const CharRef> chars,
                                          const TextSettings& settings) {
  // The first character decides for the whole group, so the characters passed must share one
  // upright value.
  const bool upright = chars.empty() || chars.front()->upright;
  // Without settings of their own, rotated characters swap the two directions: lines follow
  // char_dir and characters follow line_dir. By default their lines advance Ltr and their
  // characters Ttb.
  const TextDir line_dir =
      upright ? settings.line_dir : settings.line_dir_rotated.value_or(settings.char_dir);
  const TextDir char_dir = get_char_dir(upright, settings);
  const double tolerance = runs_vertically(line_dir) ? settings.y_tolerance : settings.x_tolerance;
  std::vector<std::vector<CharRef>> clusters = cluster_objects(
      chars, [&](CharRef c) { return get_line_cluster_key(line_dir, *c); }, tolerance, false);
  std::vector<CharLine> lines;
  lines.reserve(clusters.size());
  for (std::vector<CharRef>& cluster : clusters) {
    // Clusters are formed by position across the line, so the order along it is established here.
    // Characters with equal keys keep their relative order.
    std::stable_sort(cluster.begin(), cluster.end(), [&](CharRef a, CharRef b) {
      return sort_key_less(get_char_sort_key(char_dir, *a), get_char_sort_key(char_dir, *b));
    });
    lines.push_back(CharLine{std::move(cluster), char_dir});
  }
  return lines;
}

std::vector<std::vector<CharRef>> iter_chars_to_words(std::span<const CharRef> line, TextDir dir,
                                                      const TextSettings& settings,
                                                      const ArenaLookup& arena) {
  std::vector<std::vector<CharRef>> runs;
  std::vector<CharRef> current;
  auto emit = [&] {
    if (!current.empty()) runs.push_back(std::move(current));
    // A moved-from vector has an unspecified value, so it is cleared before the next word uses it.
    current.clear();
  };
  for (CharRef c : line) {
    const std::string_view text = char_text(*c, arena);
    // A blank ends the current word and is dropped; under keep_blank_chars it goes through the
    // tests below like any other character.
    if (!settings.keep_blank_chars && detail::is_blank(text)) {
      emit();
      continue;
    }
    // The empty text is contained in every string, the empty setting included.
    if (settings.split_at_punctuation.find(text) != std::string::npos) {
      emit();
      runs.push_back({c});
      continue;
    }
    if (!current.empty()) {
      const CharObj& prev = *current.back();
      // A ratio makes the allowed gap follow the font size: 0.25 after a character of size 12
      // allows 3 units.
      const double xtol = settings.x_tolerance_ratio ? *settings.x_tolerance_ratio * prev.size
                                                     : settings.x_tolerance;
      const double ytol = settings.y_tolerance_ratio ? *settings.y_tolerance_ratio * prev.size
                                                     : settings.y_tolerance;
      if (char_begins_new_word(prev, *c, dir, xtol, ytol)) emit();
    }
    current.push_back(c);
  }
  // No break follows the last word, so it is pushed out here.
  emit();
  return runs;
}

bool char_begins_new_word(const CharObj& prev, const CharObj& curr, TextDir dir, double xtol,
                          double ytol) {
  switch (dir) {
    case TextDir::Ttb:
      return curr.top < prev.top || curr.top > prev.bottom + ytol ||
             std::fabs(curr.x0 - prev.x0) > xtol;
    case TextDir::Btt:
      return curr.bottom > prev.bottom || -curr.bottom > ytol + -prev.top ||
             std::fabs(curr.x0 - prev.x0) > xtol;
    case TextDir::Ltr:
      // With prev.x1 = 50 and xtol = 3, a character starting at 53 continues the word and one
      // starting at 54 begins a new one.
      return curr.x0 < prev.x0 || curr.x0 > xtol + prev.x1 ||
             std::fabs(curr.top - prev.top) > ytol;
    case TextDir::Rtl:
      // The Ltr test mirrored by negation: with prev.x0 = 50 and xtol = 3, an x1 of 47 continues
      // the word and one of 46 begins a new one.
      return curr.x1 > prev.x1 || -curr.x1 > xtol + -prev.x0 ||
             std::fabs(curr.top - prev.top) > ytol;
  }
  return false;
}

WordObj merge_chars(std::span<const CharRef> run, const TextSettings& settings,
                    const ArenaLookup& arena) {
  WordObj word;
  if (run.empty()) return word;
  // Opposite infinities let the first number replace them, and fmin and fmax pass over a NaN side.
  double x0 = kInf, top = kInf, x1 = -kInf, bottom = -kInf;
  for (CharRef c : run) {
    x0 = std::fmin(x0, c->x0);
    top = std::fmin(top, c->top);
    x1 = std::fmax(x1, c->x1);
    bottom = std::fmax(bottom, c->bottom);
    word.text += expand_ligature(char_text(*c, arena), settings.expand_ligatures);
  }
  const CharObj& first = *run.front();
  word.x0 = x0;
  word.x1 = x1;
  word.top = top;
  word.bottom = bottom;
  // The page offset is recovered from the first character: top 100 with doctop 900 means 800, so a
  // word top of 98 gives 898.
  word.doctop = top + (first.doctop - first.top);
  word.width = x1 - x0;
  word.height = bottom - top;
  word.upright = first.upright;
  word.direction = get_char_dir(first.upright, settings);
  // Done once on the joined text, because display order depends on neighbouring characters.
  word.text = maybe_reorder_bidi_default(std::move(word.text), settings);
  return word;
}

std::string expand_ligature(std::string_view text, bool expand) {
  if (expand) {
    static constexpr std::pair<std::string_view, std::string_view> kLigatures[] = {
        {"\uFB00", "ff"}, {"\uFB01", "fi"}, {"\uFB02", "fl"}, {"\uFB03", "ffi"},
        {"\uFB04", "ffl"}, {"\uFB05", "st"}, {"\uFB06", "st"},
    };
    for (const auto& [ligature, letters] : kLigatures) {
      // Only a text that is exactly one ligature is replaced; a ligature inside a longer text
      // stays.
      if (text == ligature) return std::string(letters);
    }
  }
  return std::string(text);
}

double get_line_cluster_key(TextDir dir, const CharObj& c) {
  switch (dir) {
    case TextDir::Ttb: return c.top;
    // Negated so that ascending keys follow the direction: bottoms 700 and 680 become -700 and
    // -680, which puts the lower line first.
    case TextDir::Btt: return -c.bottom;
    case TextDir::Ltr: return c.x0;
    case TextDir::Rtl: return -c.x1;
  }
  return c.top;
}

double get_line_cluster_key(TextDir dir, const WordObj& w) {
  switch (dir) {
    case TextDir::Ttb: return w.top;
    case TextDir::Btt: return -w.bottom;
    case TextDir::Ltr: return w.x0;
    case TextDir::Rtl: return -w.x1;
  }
  return w.top;
}

std::pair<double, double> get_char_sort_key(TextDir dir, const CharObj& c) {
  switch (dir) {
    case TextDir::Ttb: return {c.top, c.bottom};
    // The bottom is taken as top + height here; of two characters with equal bottoms, the one with
    // the larger top comes first.
    case TextDir::Btt: return {-(c.top + c.height), -c.top};
    case TextDir::Ltr: return {c.x0, c.x0};
    case TextDir::Rtl: return {-c.x1, -c.x0};
  }
  return {c.top, c.bottom};
}

TextDir get_char_dir(bool upright, const TextSettings& settings) {
  // Switching off horizontal_ltr or vertical_ttb overrides the configured character direction,
  // including char_dir_rotated.
  if (upright) return settings.horizontal_ltr ? settings.char_dir : TextDir::Rtl;
  if (!settings.vertical_ttb) return TextDir::Btt;
  return settings.char_dir_rotated.value_or(settings.line_dir);
}

std::string_view char_text(const CharObj& c, const ArenaLookup& arena) {
  return arena.resolve(c.text);
}

bool uses_default_directions(const TextSettings& settings) {
  // The rotated directions are not consulted, so rotated words are reordered too when these three
  // hold.
  return settings.horizontal_ltr && settings.line_dir == TextDir::Ttb &&
         settings.char_dir == TextDir::Ltr;
}

std::string maybe_reorder_bidi_default(std::string text, const TextSettings& settings) {
  if (!uses_default_directions(settings)) return text;
  return reorder_text_for_output(text);
}

}  // namespace kordune::table
