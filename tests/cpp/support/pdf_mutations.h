// Damaged copies of a PDF, as files get damaged by careless writers, transfers and hand edits:
// flipped bytes, lines deleted or doubled, keywords misspelt or in capitals, and stray keywords,
// strings and longer words that start with a keyword, placed near the "stream" and "endobj"
// keywords where they confuse a reader most. A fixed seed gives the same copies on every run.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kordune::testing {

class PdfMutator {
 public:
  explicit PdfMutator(std::uint64_t seed) : random_(seed) {}

  // A copy of `file` with one to three damages.
  std::string mutate(std::string_view file);
  // What the last copy's damages were, one line each, for a failure message.
  const std::vector<std::string>& last_damages() const { return damages_; }

 private:
  std::size_t below(std::size_t n) { return n == 0 ? 0 : random_() % n; }
  // A position near a "stream" or "endobj" keyword of `file` (anywhere when it holds none).
  std::size_t near_keyword(const std::string& file);
  void flip_bytes(std::string& file);
  void delete_or_double_line(std::string& file);
  void misspell_keyword(std::string& file);
  void insert_stray(std::string& file);

  std::mt19937_64 random_;
  std::vector<std::string> damages_;
};

}  // namespace kordune::testing
