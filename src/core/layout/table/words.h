// Words from characters: characters are grouped by uprightness, clustered into lines along
// the line direction, ordered along the character direction, and cut into words where they
// go backwards, leave a gap or step across the line.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/arena/arena_lookup.h"
#include "core/layout/table/table_objects.h"
#include "core/layout/table/table_settings.h"
#include "core/layout/table/word_obj.h"

namespace kordune::table {

// A borrowed character; words and lines refer to the caller's characters, never copy them.
using CharRef = const CharObj*;

// A line of characters and the direction in which they are read.
struct CharLine {
  std::vector<CharRef> chars;
  TextDir char_dir = TextDir::Ltr;
};

// A word with its characters in word order.
struct WordEntry {
  WordObj word;
  std::vector<CharRef> chars;
};

// The words of `chars`: upright characters first, then rotated ones (a fixed order, so the
// result is the same on every run); within each, line by line, word by word.
std::vector<WordObj> extract_words(std::span<const CharObj> chars, const TextSettings& settings,
                                   const ArenaLookup& arena);
std::vector<WordObj> extract_words_refs(std::span<const CharRef> chars,
                                        const TextSettings& settings, const ArenaLookup& arena);
// The same words, each with its characters.
std::vector<WordEntry> extract_word_map(std::span<const CharRef> chars,
                                        const TextSettings& settings, const ArenaLookup& arena);

// The lines of one group of characters sharing an upright value, in ascending line-key order.
std::vector<CharLine> iter_chars_to_lines(std::span<const CharRef> chars,
                                          const TextSettings& settings);

// The word runs of one line, read in `dir`.
std::vector<std::vector<CharRef>> iter_chars_to_words(std::span<const CharRef> line, TextDir dir,
                                                      const TextSettings& settings,
                                                      const ArenaLookup& arena);

// True when `curr` cannot continue the word whose last character is `prev`: it goes
// backwards, leaves a gap along the line or steps across it. NaNs never split a word.
bool char_begins_new_word(const CharObj& prev, const CharObj& curr, TextDir dir, double xtol,
                          double ytol);

// One word from a run of characters.
WordObj merge_chars(std::span<const CharRef> run, const TextSettings& settings,
                    const ArenaLookup& arena);

// The letters of a single ligature character (U+FB00 to U+FB06) when `expand` is set;
// otherwise, or for any other text, a copy of the text.
std::string expand_ligature(std::string_view text, bool expand);

// The position by which lines following each other in `dir` are told apart: top, -bottom, x0
// or -x1 for Ttb, Btt, Ltr and Rtl.
double get_line_cluster_key(TextDir dir, const CharObj& c);
double get_line_cluster_key(TextDir dir, const WordObj& w);

// The pair by which characters are ordered along `dir`, compared lexicographically.
std::pair<double, double> get_char_sort_key(TextDir dir, const CharObj& c);

// The direction in which upright (or rotated) characters follow each other within a line.
TextDir get_char_dir(bool upright, const TextSettings& settings);

std::string_view char_text(const CharObj& c, const ArenaLookup& arena);

// The text in display order when the settings hold the default directions (horizontal_ltr,
// line_dir Ttb, char_dir Ltr); otherwise the text unchanged.
std::string maybe_reorder_bidi_default(std::string text, const TextSettings& settings);

// True when the settings hold the default directions, under which texts are put into display
// order.
bool uses_default_directions(const TextSettings& settings);

}  // namespace kordune::table
