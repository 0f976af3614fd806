/*
 * Turns glyph names into UTF-8 text. A name loses its dotted suffix, is cut at underscores, and
 * its components are decoded in order into one string; the first failing component fails the whole
 * name. The hexadecimal forms are tried before the glyph table, so a name made of them never
 * causes the table to be built.
 */
#include "core/font/glyph_list.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "core/font/detail/unicode_text.h"
#include "core/utils/built_once.h"
#include "font_tables/glyph_list_text.h"

namespace kordune {
namespace {

// Reserving room for the whole list up front avoids rehashing while it is filled.
constexpr std::size_t kGlyphTableCapacity = 4500;

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool all_hex(std::string_view text) {
  for (char c : text) {
    if (!is_hex_digit(c)) return false;
  }
  return true;
}

// One hexadecimal number of at most 32 bits, with an optional leading "+"; nothing else.
std::optional<std::uint32_t> parse_hex_value(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // The empty check is needed because all_hex accepts an empty text.
  if (text.empty() || !all_hex(text)) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // Nine significant digits, such as "100000000", overflow 32 bits; from_chars reports that
  // through `ec`.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

GlyphToCharMap build_glyph_table() {
  GlyphToCharMap table;
  table.reserve(kGlyphTableCapacity);
  std::string_view rest = font_tables::kGlyphListText;
  while (!rest.empty()) {
    const std::size_t newline = rest.find('\n');
    const std::string_view line = rest.substr(0, newline);
    // The last line may lack a newline. Without this case npos + 1 would wrap to 0 and the loop
    // would read the same line forever.
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t semicolon = line.find(';');
    if (semicolon == std::string_view::npos) continue;
    // Values with several codes ("05D3 05B2") are not one number and stay out of the table.
    const auto value = parse_hex_value(trim(line.substr(semicolon + 1)));
    if (!value || !font_detail::is_scalar_value(*value)) continue;
    // If a name occurs twice, the later line wins.
    table.insert_or_assign(std::string(line.substr(0, semicolon)), static_cast<char32_t>(*value));
  }
  return table;
}

// Only ASCII letters matter to the "uni" and "u" tests; every other character, lower-cased
// or not, fails the hexadecimal-digit test, so ASCII lower-casing decides them the same way.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

Result<void> decode_component(std::string_view component, std::string& out) {
  const std::string lower = ascii_lower(component);
  const std::string_view l = lower;
  // The prefix has 3 characters, so a remainder of 3 means whole groups of four digits:
  // "uni05D305B2" has 11 characters, 11 % 4 is 3, and it gives U+05D3 and U+05B2.
  if (l.starts_with("uni") && l.size() > 6 && l.size() % 4 == 3 && all_hex(l.substr(3))) {
    for (std::size_t i = 3; i < l.size(); i += 4) {
      // The dereference relies on the all_hex test above: four hexadecimal digits always parse and
      // fit.
      const std::uint32_t cp = *parse_hex_value(l.substr(i, 4));
      if (!font_detail::is_scalar_value(cp)) {
        // `out` may already hold characters from earlier groups, so a caller must not use it after
        // a failure.
        return fail(PdfError::unknown_glyph(std::string(component)));
      }
      font_detail::append_utf8(out, cp);
    }
    return {};
  }
  // Takes "u" with four to six digits. A name such as "ubreve" has the right length but fails the
  // digit test and goes on to the table.
  if (l.starts_with("u") && !l.starts_with("uni") && l.size() >= 5 && l.size() <= 7 &&
      all_hex(l.substr(1))) {
    const std::uint32_t cp = *parse_hex_value(l.substr(1));
    if (!font_detail::is_scalar_value(cp)) return fail(PdfError::invalid_unicode(cp));
    font_detail::append_utf8(out, cp);
    return {};
  }
  const GlyphToCharMap& table = GLYPH_TO_CHAR.get();
  // The lookup uses the original spelling, not the lower-cased copy, because "A" and "a" are
  // different glyphs. The transparent hash lets it search without making a string.
  auto it = table.find(component);
  if (it == table.end()) return fail(PdfError::unknown_glyph(std::string(component)));
  font_detail::append_utf8(out, it->second);
  return {};
}

}  // namespace

const GlyphToCharMap& GlyphToCharTable::get() const {
  static constinit BuiltOnce<const GlyphToCharMap> table("glyph list");
  return table.get([] { return new GlyphToCharMap(build_glyph_table()); });
}

const GlyphToCharMap& glyphname2unicode() { return GLYPH_TO_CHAR.get(); }

Result<std::string> name2unicode(std::string_view name) {
  // "a.sc" becomes "a", while ".notdef" becomes empty and fails on the next line.
  name = name.substr(0, name.find('.'));
  if (name.empty()) return fail(PdfError::unknown_glyph(""));
  if (name == "notdef") return fail(PdfError::unknown_glyph("notdef"));
  std::string text;
  while (true) {
    const std::size_t underscore = name.find('_');
    // "f_i" decodes "f", then "i", and gives "fi". Without an underscore, substr takes the whole
    // rest.
    KD_TRY_VOID(decode_component(name.substr(0, underscore), text));
    if (underscore == std::string_view::npos) break;
    name.remove_prefix(underscore + 1);
  }
  return text;
}

}  // namespace kordune
