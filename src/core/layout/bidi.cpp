#include "core/layout/bidi.h"

#include <unicode/normalizer2.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/utils/text.h"

namespace kordune {
namespace {

struct BidiCloser {
  void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};

bool is_embedding_control(UCharDirection d) {
  return d == U_LEFT_TO_RIGHT_EMBEDDING || d == U_RIGHT_TO_LEFT_EMBEDDING ||
         d == U_LEFT_TO_RIGHT_OVERRIDE || d == U_RIGHT_TO_LEFT_OVERRIDE ||
         d == U_POP_DIRECTIONAL_FORMAT;
}

bool is_isolate_control(UCharDirection d) {
  return d == U_LEFT_TO_RIGHT_ISOLATE || d == U_RIGHT_TO_LEFT_ISOLATE ||
         d == U_FIRST_STRONG_ISOLATE || d == U_POP_DIRECTIONAL_ISOLATE;
}

// Only right-to-left letters, Arabic numbers and explicit controls can give a character an odd
// level; text without any of them is already in display order.
bool may_reorder(UCharDirection d) {
  return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC || d == U_ARABIC_NUMBER ||
         is_embedding_control(d) || is_isolate_control(d);
}

bool needs_reordering(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    if (bytes[i] < 0x80) {  // SAFETY: i < length; ASCII holds none of those classes
      ++i;
      continue;
    }
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && may_reorder(u_charDirection(c))) return true;
  }
  return false;
}

// One paragraph's code points with their classes and resolved levels.
struct Paragraph {
  std::vector<UChar32> chars;
  std::vector<UCharDirection> classes;
  std::vector<UBiDiLevel> levels;
  UBiDiLevel base = 0;
};

// Levels by rules P2-P3 and X1-I2, through ICU. ICU would also apply rule L1 and give the
// embedding controls and boundary neutrals levels of its own; neither is wanted here, so white
// space and segment separators are handed to ICU as "!" (an other neutral: the same to every
// rule but L1) and the controls are given their levels afterwards.
bool resolve_levels(Paragraph& p) {
  icu::UnicodeString masked;
  std::vector<std::int32_t> unit_of;  // first UTF-16 unit of each code point
  unit_of.reserve(p.chars.size());
  for (std::size_t k = 0; k < p.chars.size(); ++k) {
    unit_of.push_back(masked.length());
    const UCharDirection d = p.classes[k];
    masked.append(d == U_WHITE_SPACE_NEUTRAL || d == U_SEGMENT_SEPARATOR ? UChar32{'!'}
                                                                         : p.chars[k]);
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, BidiCloser> bidi(ubidi_openSized(masked.length(), 0, &status));
  if (U_FAILURE(status)) return false;
  ubidi_setPara(bidi.get(), masked.getBuffer(), masked.length(), UBIDI_DEFAULT_LTR, nullptr,
                &status);
  const UBiDiLevel* levels = U_SUCCESS(status) ? ubidi_getLevels(bidi.get(), &status) : nullptr;
  if (U_FAILURE(status) || !levels) return false;
  p.base = ubidi_getParaLevel(bidi.get());
  p.levels.resize(p.chars.size());
  for (std::size_t k = 0; k < p.chars.size(); ++k) p.levels[k] = levels[unit_of[k]];
  return true;
}

// Embedding controls and boundary neutrals stay in the text with the level of the character
// before them (the paragraph level first); then rule L1.
void finish_levels(Paragraph& p) {
  const std::size_t n = p.chars.size();
  for (std::size_t k = 0; k < n; ++k) {
    const UCharDirection d = p.classes[k];
    if (is_embedding_control(d) || d == U_BOUNDARY_NEUTRAL) {
      p.levels[k] = k == 0 ? p.base : p.levels[k - 1];
    }
  }
  // L1: separators, and the white space and isolate controls before them or at the end.
  bool in_trailing_run = true;  // walking backwards: still inside a run that L1 resets
  for (std::size_t k = n; k-- > 0;) {
    const UCharDirection d = p.classes[k];
    if (d == U_SEGMENT_SEPARATOR || d == U_BLOCK_SEPARATOR) {
      p.levels[k] = p.base;
      in_trailing_run = true;
    } else if (d == U_WHITE_SPACE_NEUTRAL || is_isolate_control(d)) {
      if (in_trailing_run) p.levels[k] = p.base;
    } else {
      in_trailing_run = false;
    }
  }
}

// L2: from the highest level down to the lowest odd one, every maximal run at that level or
// above is reversed, one code point at a time (no mirroring, marks not moved).
void reverse_runs(Paragraph& p) {
  const std::size_t n = p.chars.size();
  const UBiDiLevel highest = *std::max_element(p.levels.begin(), p.levels.end());
  const UBiDiLevel lowest = *std::min_element(p.levels.begin(), p.levels.end());
  const UBiDiLevel lowest_odd = lowest % 2 ? lowest : lowest + 1;
  for (int level = highest; level >= lowest_odd; --level) {
    for (std::size_t k = 0; k < n;) {
      if (p.levels[k] < level) {
        ++k;
        continue;
      }
      std::size_t end = k;
      while (end < n && p.levels[end] >= level) ++end;
      std::reverse(p.chars.begin() + k, p.chars.begin() + end);
      std::reverse(p.levels.begin() + k, p.levels.begin() + end);
      k = end;
    }
  }
}

void append_paragraph(std::string_view paragraph, std::string& out) {
  if (!needs_reordering(paragraph)) {
    out.append(paragraph);
    return;
  }
  Paragraph p;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(paragraph.data());
  const auto length = static_cast<std::int32_t>(paragraph.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) c = 0xFFFD;
    p.chars.push_back(c);
    p.classes.push_back(u_charDirection(c));
  }
  if (!resolve_levels(p)) {
    out.append(paragraph);
    return;
  }
  finish_levels(p);
  reverse_runs(p);
  for (UChar32 c : p.chars) append_utf8(out, static_cast<char32_t>(c));
}

// A line holds no line feed; it may hold other paragraph separators, each ending a paragraph
// (to which it belongs) that takes its direction from its own first strong character.
void append_reordered_line(std::string_view line, std::string& out) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
  const auto length = static_cast<std::int32_t>(line.size());
  std::int32_t start = 0;
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if ((c >= 0 && u_charDirection(c) == U_BLOCK_SEPARATOR) || i == length) {
      append_paragraph(line.substr(start, i - start), out);
      start = i;
    }
  }
}

}  // namespace

std::string reorder_text_per_line(std::string_view text) {
  if (!needs_reordering(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    if (end > start) append_reordered_line(text.substr(start, end - start), out);
    if (feed == std::string_view::npos) break;
    out.push_back('\n');
    start = feed + 1;
  }
  return out;
}

bool contains_arabic_presentation_forms(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if ((c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) return true;
  }
  return false;
}

std::string normalize_presentation_forms_for_output(std::string_view text) {
  if (!contains_arabic_presentation_forms(text)) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  const icu::UnicodeString normalized = nfkc->normalize(
      icu::UnicodeString::fromUTF8(
          icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))),
      status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  normalized.toUTF8String(out);
  return out;
}

std::string reorder_text_for_output(std::string_view text) {
  return normalize_presentation_forms_for_output(reorder_text_per_line(text));
}

}  // namespace kordune
