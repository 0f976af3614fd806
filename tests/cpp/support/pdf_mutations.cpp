/*
 * Makes a damaged copy of a file by applying a few random edits to it. mutate() starts a fresh
 * copy and lets ordinary_damage() pick a kind for each round; a kind reads the copy as earlier
 * rounds left it, chooses a place and makes its change through edit(), which keeps the change and
 * its description together. The draws come from one generator, so adding, dropping or reordering a
 * draw changes what a seed gives from there on.
 */
#include "support/pdf_mutations.h"

#include <fmt/format.h>

#include <array>
#include <cctype>

#include "support/byte_finds.h"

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

}  // namespace

std::string PdfMutator::mutate(std::string_view original) {
  copy_ = EditedCopy(original);
  damages_.clear();
  // One to three rounds, though a round can leave the copy as it is, as when misspell_keyword()
  // finds no occurrence. An emptied copy ends the loop, because flip_bytes() and
  // delete_or_double_line() compute size - 1.
  const std::size_t count = 1 + below(3);
  for (std::size_t k = 0; k < count && !copy_.text().empty(); ++k) ordinary_damage();
  return copy_.text();
}

void PdfMutator::ordinary_damage() {
  switch (below(5)) {
    case 0: flip_bytes(); break;
    case 1: delete_or_double_line(); break;
    case 2: misspell_keyword(); break;
    // Draws 3 and 4 both land here, so a stray is twice as likely as each other kind.
    default: insert_stray(); break;
  }
}

std::size_t PdfMutator::edit(std::size_t at, std::size_t count, std::string_view text,
                             std::string what) {
  // This copy has to come before the return statement moves the string away.
  damages_.push_back(what);
  return copy_.replace(at, count, text, std::move(what));
}

std::size_t PdfMutator::near_keyword() {
  const std::string& file = copy_.text();
  std::vector<std::size_t> anchors = occurrences(file, below(2) == 0 ? "stream" : "endobj");
  if (anchors.empty()) return below(file.size() + 1);
  const std::size_t anchor = anchors[below(anchors.size())];
  const std::size_t shift = below(48);
  // The shift is 0 to 47 bytes either way; the min stops a backward one from wrapping, so anchor
  // 10 with shift 30 gives 0.
  const std::size_t at = below(2) == 0 ? anchor + shift : anchor - std::min(anchor, shift);
  return std::min(at, file.size());
}

void PdfMutator::flip_bytes() {
  const std::size_t flips = 1 + below(6);
  const bool near = below(2) == 0;
  for (std::size_t k = 0; k < flips; ++k) {
    const std::size_t size = copy_.text().size();
    // near_keyword() may return the position just past the last byte, which is fine for an
    // insertion but leaves no byte to overwrite here.
    const std::size_t at = std::min(near ? near_keyword() : below(size), size - 1);
    const char byte = static_cast<char>(below(256));
    const int value = static_cast<unsigned char>(byte);
    edit(at, 1, std::string(1, byte), fmt::format("flip: byte {} set to {}", at, value));
  }
}

void PdfMutator::delete_or_double_line() {
  const std::string& file = copy_.text();
  const std::size_t pos = below(2) == 0 ? near_keyword() : below(file.size());
  const auto [begin, end] = line_around(file, std::min(pos, file.size() - 1));
  // A copy of the line, since `file` refers to the very text that edit() changes.
  const std::string line = file.substr(begin, end - begin);
  if (below(2) == 0) {
    edit(begin, line.size(), "", fmt::format("line: at {} deleted: {:?}", begin, line));
  } else {
    edit(begin, 0, line, fmt::format("line: at {} doubled: {:?}", begin, line));
  }
}

void PdfMutator::misspell_keyword() {
  const std::string_view word = kObjectKeywords[below(kObjectKeywords.size())];
  const std::vector<std::size_t> found = occurrences(copy_.text(), word);
  if (found.empty()) return;
  const std::size_t at = found[below(found.size())];
  std::string spelt(word);
  switch (below(4)) {
    case 0:
      for (char& c : spelt) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      break;
    case 1: spelt.erase(below(spelt.size()), 1); break;
    case 2: {
      // Stops one short of the last letter so that i + 1 exists: for "obj", i is 0 or 1, giving
      // "boj" or "ojb".
      const std::size_t i = below(spelt.size() - 1);
      std::swap(spelt[i], spelt[i + 1]);
      break;
    }
    default: spelt[below(spelt.size())] = 'x'; break;
  }
  edit(at, word.size(), spelt, fmt::format("misspelt: {} at {} spelt {}", word, at, spelt));
}

void PdfMutator::insert_stray() {
  const bool keyword = below(2) == 0;
  const std::string_view word = keyword ? kStrayKeywords[below(kStrayKeywords.size())]
                                        : kStrayWords[below(kStrayWords.size())];
  std::string text;
  switch (below(3)) {
    case 0: text = std::string(word); break;                // glued to what is there
    case 1: text = fmt::format(" {} ", word); break;        // among other tokens
    default: text = fmt::format("\n{}\n", word); break;     // on a line of its own
  }
  const std::size_t at = near_keyword();
  edit(at, 0, text, fmt::format("stray: {:?} inserted at {}", text, at));
}

}  // namespace kordune::testing
