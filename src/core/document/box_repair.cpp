#include "core/document/box_repair.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "core/utils/built_once.h"

namespace kordune {
namespace {

constexpr std::size_t kBoxNumberCount = 4;

bool is_box_whitespace(std::uint8_t c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
  return std::ranges::equal(text, lower_word, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

// Decimal float syntax: [sign] (digits [. digits] | . digits) [(e|E) [sign] digits], or
// [sign] inf / infinity / nan in any letter case. Hex floats and bare points are refused.
bool is_decimal_float(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::string_view rest = text.substr(i);
  if (equals_ignoring_case(rest, "inf") || equals_ignoring_case(rest, "infinity") ||
      equals_ignoring_case(rest, "nan")) {
    return true;
  }
  auto digits = [&] {
    std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  std::size_t mantissa_digits = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa_digits += digits();
  }
  if (mantissa_digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

// The value of a token already known to be a decimal float; read in the C locale so that a
// host program's numeric locale cannot change what a "." means.
double decimal_float_value(const std::string& text) {
  static constinit BuiltOnce<const locale_t> c_locale("C locale");
  const locale_t locale =
      c_locale.get([] { return new locale_t(newlocale(LC_ALL_MASK, "C", locale_t{})); });
  return strtod_l(text.c_str(), nullptr, locale);
}

}  // namespace

std::optional<std::string> reorder_box_content(std::string_view box_text) {
  std::vector<std::string> tokens;
  std::vector<std::string> separators;
  std::string separator;
  for (std::size_t i = 0; i < box_text.size();) {
    auto c = static_cast<std::uint8_t>(box_text[i]);
    if (is_box_whitespace(c)) {
      separator.push_back(box_text[i]);
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < box_text.size() && !is_box_whitespace(static_cast<std::uint8_t>(box_text[end]))) {
      ++end;
    }
    if (tokens.size() == kBoxNumberCount) return std::nullopt;  // a fifth token
    tokens.emplace_back(box_text.substr(i, end - i));
    separators.push_back(std::exchange(separator, {}));
    i = end;
  }
  if (tokens.size() != kBoxNumberCount) return std::nullopt;

  std::array<double, kBoxNumberCount> values{};
  for (std::size_t k = 0; k < kBoxNumberCount; ++k) {
    if (!is_decimal_float(tokens[k])) return std::nullopt;
    values[k] = decimal_float_value(tokens[k]);
  }
  // Strict comparisons: equal corners and NaN stay where they are.
  if (values[0] > values[2]) std::swap(tokens[0], tokens[2]);
  if (values[1] > values[3]) std::swap(tokens[1], tokens[3]);

  std::string out;
  out.reserve(box_text.size());
  for (std::size_t k = 0; k < kBoxNumberCount; ++k) {
    out += separators[k];
    out += tokens[k];
  }
  out += separator;  // the trailing whitespace
  return out;
}

bool fix_box(std::span<std::uint8_t> buffer, std::string_view key) {
  const std::size_t n = buffer.size();
  auto text = [&](std::size_t from, std::size_t count) {
    return std::string_view(reinterpret_cast<const char*>(buffer.data()) + from, count);
  };
  bool changed = false;
  if (key.empty()) return changed;  // an empty key would match everywhere without advancing
  std::size_t i = 0;
  while (key.size() <= n && i <= n - key.size()) {
    if (text(i, key.size()) != key) {
      ++i;
      continue;
    }
    std::size_t j = i + key.size();
    while (j < n && is_box_whitespace(buffer[j])) ++j;
    if (j == n) break;
    if (buffer[j] != '[') {
      i = j;  // not a literal array (an indirect reference, another key, ...)
      continue;
    }
    auto close = std::find(buffer.begin() + static_cast<std::ptrdiff_t>(j) + 1,
                                  buffer.end(), std::uint8_t{']'});
    if (close == buffer.end()) break;  // unterminated: nothing after this point is examined
    std::size_t end = static_cast<std::size_t>(close - buffer.begin());
    std::string_view found = text(j + 1, end - j - 1);
    std::optional<std::string> fixed = reorder_box_content(found);
    if (fixed && fixed->size() == found.size() && *fixed != found) {
      std::copy(fixed->begin(), fixed->end(), buffer.begin() + static_cast<std::ptrdiff_t>(j) + 1);
      changed = true;
    }
    i = end + 1;
  }
  return changed;
}

Result<std::vector<std::uint8_t>> repair_bytes(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out(data.begin(), data.end());
  fix_box(out, "/MediaBox");
  fix_box(out, "/CropBox");
  return out;
}

}  // namespace kordune
