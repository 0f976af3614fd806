// Files written object by object, for tests of damaged syntax: each object under a header the
// test chooses, with a right cross-reference table or with none (the file is then scanned).
#pragma once

#include <fmt/format.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kordune::testing {

using WrittenObjects = std::vector<std::pair<int, std::string>>;  // (number, body) in file order

inline std::string plain_header(int number) { return fmt::format("{} 0 obj\n", number); }

// The objects under `header`, each ending in "endobj", then a table that lists every one (when
// `with_table`) or a startxref that points nowhere.
inline std::string write_objects(const WrittenObjects& objects, bool with_table,
                                 const std::function<std::string(int)>& header = plain_header) {
  std::string out = "%PDF-1.4\n";
  std::map<int, std::size_t> offsets;
  for (const auto& [number, body] : objects) {
    offsets[number] = out.size();
    out += header(number) + body + "\nendobj\n";
  }
  const int size = offsets.empty() ? 1 : offsets.rbegin()->first + 1;
  if (!with_table) {
    return out + fmt::format("trailer\n<</Size {}/Root 1 0 R>>\nstartxref\n999999\n%%EOF\n", size);
  }
  const std::size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", size);
  for (int n = 1; n < size; ++n) {
    auto it = offsets.find(n);
    out += it != offsets.end() ? fmt::format("{:010} 00000 n \n", it->second)
                               : std::string("0000000000 00001 f \n");
  }
  return out + fmt::format("trailer\n<</Size {}/Root 1 0 R>>\nstartxref\n{}\n%%EOF\n", size, xref);
}

// A content stream showing `words`.
inline std::string page_content(const std::string& words) {
  return fmt::format("BT /F1 12 Tf 72 700 Td ({}) Tj ET", words);
}

// "<</Length n>>stream<newline>data<newline>endstream", n the data's size unless given.
inline std::string stream_body(const std::string& data, std::optional<std::string> length = {}) {
  return fmt::format("<</Length {}>>stream\n{}\nendstream",
                     length ? *length : std::to_string(data.size()), data);
}

// Catalog 1, page tree 2, then a page and its content stream for each of `words`, numbered from
// 3 on (page 3 with content 4, page 5 with content 6, ...).
inline WrittenObjects pages_showing(const std::vector<std::string>& words) {
  std::string kids;
  for (std::size_t i = 0; i < words.size(); ++i) kids += fmt::format("{} 0 R ", 3 + 2 * i);
  WrittenObjects objects = {
      {1, "<</Type/Catalog/Pages 2 0 R>>"},
      {2, fmt::format("<</Type/Pages/Kids[{}]/Count {}>>", kids, words.size())}};
  for (std::size_t i = 0; i < words.size(); ++i) {
    const int page = static_cast<int>(3 + 2 * i);
    objects.emplace_back(page, fmt::format("<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]"
                                           "/Contents {} 0 R>>",
                                           page + 1));
    objects.emplace_back(page + 1, stream_body(page_content(words[i])));
  }
  return objects;
}

}  // namespace kordune::testing
