/*
 * Prepares a UTF-8 string by the stringprep tables: it maps characters, applies NFKC, then checks
 * text direction and prohibited characters. The checks run on the normalised text, because
 * normalisation can itself produce characters they must see. The result is the prepared string or
 * an error, not a partly prepared text.
 */
#include "core/document/saslprep.h"

#include <algorithm>
#include <span>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "stringprep/stringprep_tables.h"

namespace kordune {
namespace {

namespace tables = stringprep_tables;

bool in_table(std::span<const tables::CodeRange> table, char32_t c) {
  // Needs ranges sorted and not overlapping: only the last range starting at or before `c` can
  // hold it. With ranges 10-20 and 30-40, 25 lands on the second, and the one before it ends at
  // 20, so the answer is no.
  auto it =
      std::upper_bound(table.begin(), table.end(), c,
                       [](char32_t value, const tables::CodeRange& r) { return value < r.first; });
  return it != table.begin() && c <= std::prev(it)->last;
}

bool is_prohibited(char32_t c, bool has_randal, bool prohibit_unassigned) {
  for (std::span<const tables::CodeRange> table : {std::span<const tables::CodeRange>(tables::kC12),
                                                   {tables::kC21},
                                                   {tables::kC22},
                                                   {tables::kC3},
                                                   {tables::kC4},
                                                   {tables::kC5},
                                                   {tables::kC6},
                                                   {tables::kC7},
                                                   {tables::kC8},
                                                   {tables::kC9}}) {
    if (in_table(table, c)) return true;
  }
  // Bidirectional text must keep to one direction: left-to-right characters in a right-to-left
  // text and right-to-left ones in any other text are refused here.
  if (has_randal ? in_table(tables::kD2, c) : in_table(tables::kD1, c)) return true;
  return prohibit_unassigned && in_table(tables::kA1, c);
}

std::vector<char32_t> code_points(const icu::UnicodeString& text) {
  std::vector<char32_t> out;
  out.reserve(static_cast<std::size_t>(text.length()));
  // Steps by code point, so a surrogate pair gives one element; the UTF-16 length reserved above
  // is an upper bound.
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    out.push_back(static_cast<char32_t>(text.char32At(i)));
  }
  return out;
}

PdfError prohibited() { return PdfError::saslprep_error("failed prohibited character check"); }

}  // namespace

bool in_table_d1(char32_t code_point) { return in_table(tables::kD1, code_point); }

Result<std::string> saslprep(std::string_view text, bool prohibit_unassigned_code_points) {
  if (text.empty()) return std::string();
  // Invalid UTF-8 decodes to U+FFFD (table C.6), so such input is refused below.
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));

  icu::UnicodeString mapped;
  for (char32_t c : code_points(input)) {
    if (in_table(tables::kB1, c)) continue;  // tested first: U+200B is in both tables
    // A no-break space, U+00A0, becomes a plain space here.
    mapped.append(static_cast<UChar32>(in_table(tables::kC12, c) ? U' ' : c));
  }

  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  icu::UnicodeString normalized;
  if (U_SUCCESS(status)) normalized = nfkc->normalize(mapped, status);
  // Only missing ICU data fails here; the caller then falls back to the unprepared text.
  if (U_FAILURE(status)) return fail(prohibited());

  const std::vector<char32_t> chars = code_points(normalized);
  // Text made only of dropped characters, such as soft hyphens, succeeds as an empty string. front
  // and back below need at least one character.
  if (chars.empty()) return std::string();
  // The first character sets the direction for the whole text. A Hebrew letter followed by the
  // digit 1 fails below, because the last character must be right-to-left as well.
  const bool has_randal = in_table_d1(chars.front());
  if (has_randal && !in_table_d1(chars.back())) {
    return fail(PdfError::saslprep_error("failed bidirectional check"));
  }
  for (char32_t c : chars) {
    if (is_prohibited(c, has_randal, prohibit_unassigned_code_points)) return fail(prohibited());
  }
  std::string out;
  normalized.toUTF8String(out);
  return out;
}

}  // namespace kordune
