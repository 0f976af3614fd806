// Finding words and lines in a file's bytes, for the tools that damage files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kordune::testing {

// Every position of `word` in `file`.
inline std::vector<std::size_t> occurrences(const std::string& file, std::string_view word) {
  std::vector<std::size_t> found;
  for (std::size_t at = file.find(word); at != std::string::npos; at = file.find(word, at + 1)) {
    found.push_back(at);
  }
  return found;
}

// The start of the line holding `pos`, and the start of the next one.
inline std::pair<std::size_t, std::size_t> line_around(const std::string& file, std::size_t pos) {
  std::size_t begin = pos;
  while (begin > 0 && file[begin - 1] != '\n' && file[begin - 1] != '\r') --begin;
  std::size_t end = pos;
  while (end < file.size() && file[end] != '\n' && file[end] != '\r') ++end;
  while (end < file.size() && (file[end] == '\n' || file[end] == '\r')) ++end;
  return {begin, end};
}

inline bool is_pdf_blank(char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

}  // namespace kordune::testing
