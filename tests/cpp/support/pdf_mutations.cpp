#include "support/pdf_mutations.h"

#include <fmt/format.h>

#include <array>
#include <cctype>

namespace kordune::testing {
namespace {

constexpr std::array<std::string_view, 4> kObjectKeywords = {"endstream", "endobj", "stream",
                                                             "obj"};
constexpr std::array<std::string_view, 6> kStrayKeywords = {"endstream", "endobj", "stream",
                                                            "obj",       "trailer", "xref"};
// Strings and comments that show a keyword, and words that only start with one.
constexpr std::array<std::string_view, 14> kStrayWords = {
    "(endstream)",  "(endobj)",  "(stream)", "(trailer <<)", "% endstream", "% endobj",
    "streamlined",  "streams",   "endstreams", "endobjective", "objective", "trailers",
    "xrefs",        "streamlined edition"};

std::vector<std::size_t> occurrences(const std::string& file, std::string_view word) {
  std::vector<std::size_t> found;
  for (std::size_t at = file.find(word); at != std::string::npos; at = file.find(word, at + 1)) {
    found.push_back(at);
  }
  return found;
}

// The start of the line holding `pos`, and the start of the next one.
std::pair<std::size_t, std::size_t> line_around(const std::string& file, std::size_t pos) {
  std::size_t begin = pos;
  while (begin > 0 && file[begin - 1] != '\n' && file[begin - 1] != '\r') --begin;
  std::size_t end = pos;
  while (end < file.size() && file[end] != '\n' && file[end] != '\r') ++end;
  while (end < file.size() && (file[end] == '\n' || file[end] == '\r')) ++end;
  return {begin, end};
}

}  // namespace

std::string PdfMutator::mutate(std::string_view original) {
  std::string file(original);
  damages_.clear();
  const std::size_t count = 1 + below(3);
  for (std::size_t k = 0; k < count && !file.empty(); ++k) {
    switch (below(5)) {
      case 0: flip_bytes(file); break;
      case 1: delete_or_double_line(file); break;
      case 2: misspell_keyword(file); break;
      default: insert_stray(file); break;
    }
  }
  return file;
}

std::size_t PdfMutator::near_keyword(const std::string& file) {
  std::vector<std::size_t> anchors = occurrences(file, below(2) == 0 ? "stream" : "endobj");
  if (anchors.empty()) return below(file.size() + 1);
  const std::size_t anchor = anchors[below(anchors.size())];
  const std::size_t shift = below(48);
  const std::size_t at = below(2) == 0 ? anchor + shift : anchor - std::min(anchor, shift);
  return std::min(at, file.size());
}

void PdfMutator::flip_bytes(std::string& file) {
  const std::size_t flips = 1 + below(6);
  const bool near = below(2) == 0;
  for (std::size_t k = 0; k < flips; ++k) {
    const std::size_t at = std::min(near ? near_keyword(file) : below(file.size()), file.size() - 1);
    file[at] = static_cast<char>(below(256));
    damages_.push_back(fmt::format("byte {} set to {}", at, static_cast<int>(
                                                                static_cast<unsigned char>(file[at]))));
  }
}

void PdfMutator::delete_or_double_line(std::string& file) {
  const std::size_t pos = below(2) == 0 ? near_keyword(file) : below(file.size());
  const auto [begin, end] = line_around(file, std::min(pos, file.size() - 1));
  if (below(2) == 0) {
    damages_.push_back(fmt::format("line at {} deleted: {:?}", begin, file.substr(begin, end - begin)));
    file.erase(begin, end - begin);
  } else {
    damages_.push_back(fmt::format("line at {} doubled: {:?}", begin, file.substr(begin, end - begin)));
    file.insert(begin, file.substr(begin, end - begin));
  }
}

void PdfMutator::misspell_keyword(std::string& file) {
  const std::string_view word = kObjectKeywords[below(kObjectKeywords.size())];
  const std::vector<std::size_t> found = occurrences(file, word);
  if (found.empty()) return;
  const std::size_t at = found[below(found.size())];
  std::string spelt(word);
  switch (below(4)) {
    case 0:
      for (char& c : spelt) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      break;
    case 1: spelt.erase(below(spelt.size()), 1); break;
    case 2: {
      const std::size_t i = below(spelt.size() - 1);
      std::swap(spelt[i], spelt[i + 1]);
      break;
    }
    default: spelt[below(spelt.size())] = 'x'; break;
  }
  damages_.push_back(fmt::format("{} at {} spelt {}", word, at, spelt));
  file.replace(at, word.size(), spelt);
}

void PdfMutator::insert_stray(std::string& file) {
  const bool keyword = below(2) == 0;
  const std::string_view word = keyword ? kStrayKeywords[below(kStrayKeywords.size())]
                                        : kStrayWords[below(kStrayWords.size())];
  std::string text;
  switch (below(3)) {
    case 0: text = std::string(word); break;                // glued to what is there
    case 1: text = fmt::format(" {} ", word); break;        // among other tokens
    default: text = fmt::format("\n{}\n", word); break;     // on a line of its own
  }
  const std::size_t at = near_keyword(file);
  damages_.push_back(fmt::format("{:?} inserted at {}", text, at));
  file.insert(at, text);
}

}  // namespace kordune::testing
