// Helpers of the content tokeniser tests: build segmented input and render tokens as short
// texts, so expectations read like the content they describe.
#pragma once

#include <algorithm>
#include <ostream>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/interp/content_parser.h"

namespace kordune::content_test {

// Turns content text into token texts that tests compare with plain strings. Input parts become
// one byte vector per stream, a PDFContentParser reads them until it returns nothing, and each
// token goes through describe, which calls itself for nested arrays and dictionaries.
// parse_positioned does this work. parse_streams drops its positions, and parse is the case of a
// single stream.
inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// An empty part stays in the list as an empty stream, so tests can put one between two others.
inline std::vector<std::vector<std::uint8_t>> streams_of(std::vector<std::string_view> parts) {
  std::vector<std::vector<std::uint8_t>> streams;
  for (auto part : parts) streams.push_back(bytes_of(part));
  return streams;
}

inline std::vector<SharedBytes> segments_of(std::vector<std::string_view> parts) {
  std::vector<SharedBytes> segments;
  for (auto part : parts) segments.push_back(SharedBytes::copy_of(part));
  return segments;
}

// The backslash is escaped too, so a literal one reads \x5C and cannot be mistaken for the start
// of an escape. Looping over unsigned char keeps bytes from 0x80 up at two hex digits.
inline std::string escape_bytes(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      out += fmt::format("\\x{:02X}", c);
    }
  }
  return out;
}

inline std::string describe(const PSToken& t) {
  switch (t.kind()) {
    case PSToken::Kind::Int: return fmt::format("{}", *t.int_if());
    // The R keeps a real apart from an integer of equal value, which would otherwise print alike.
    case PSToken::Kind::Real: return fmt::format("R{}", *t.real_if());
    case PSToken::Kind::Bool: return *t.bool_if() ? "true" : "false";
    case PSToken::Kind::Literal: return "/" + escape_bytes(*t.literal_if());
    case PSToken::Kind::Keyword: return "kw:" + escape_bytes(t.keyword_if()->as_bytes());
    case PSToken::Kind::String: return "(" + escape_bytes(*t.string_if()) + ")";
    case PSToken::Kind::Array: {
      std::string out = "[";
      for (const auto& item : *t.array_if()) {
        // Only the opening bracket gives size 1, so the first item gets no space before it: [1 2].
        if (out.size() > 1) out += " ";
        out += describe(item);
      }
      return out + "]";
    }
    case PSToken::Kind::Dict: {
      std::vector<std::string> entries;
      for (const auto& [key, value] : *t.dict_if()) {
        entries.push_back("/" + escape_bytes(key) + " " + describe(value));
      }
      // Sorting the rendered entries makes the text independent of the dictionary's iteration
      // order: /W 2 /H 1 reads <</H 1 /W 2>>.
      std::sort(entries.begin(), entries.end());
      std::string out = "<<";
      for (const auto& entry : entries) out += (out.size() > 2 ? " " : "") + entry;
      return out + ">>";
    }
  }
  return "?";
}

inline std::string describe(const ContentToken& t) {
  if (const auto* operand = t.operand_if()) return describe(*operand);
  if (const auto* keyword = t.keyword_if()) return "op:" + escape_bytes(keyword->as_bytes());
  // Dereferenced unchecked, since a token that is neither operand nor keyword must be an inline
  // image.
  const InlineImage& image = *t.inline_image_if();
  std::string data(image.data.begin(), image.data.end());
  return "BI" + describe(PSToken(image.dict)) + "{" + escape_bytes(data) + "}";
}

struct Positioned {
  std::size_t pos;
  std::string text;
  friend bool operator==(const Positioned&, const Positioned&) = default;
  // GoogleTest finds this by argument-dependent lookup and prints failures as text@position.
  friend void PrintTo(const Positioned& p, std::ostream* os) { *os << fmt::format("{}@{}", p.text, p.pos); }
};

inline std::vector<Positioned> parse_positioned(std::vector<std::string_view> parts) {
  PDFContentParser parser(streams_of(std::move(parts)));
  std::vector<Positioned> out;
  while (auto item = parser.next_with_pos()) out.push_back({item->first, describe(item->second)});
  return out;
}

inline std::vector<std::string> parse_streams(std::vector<std::string_view> parts) {
  std::vector<std::string> out;
  for (auto& item : parse_positioned(std::move(parts))) out.push_back(item.text);
  return out;
}

inline std::vector<std::string> parse(std::string_view content) {
  return parse_streams({content});
}

}  // namespace kordune::content_test
