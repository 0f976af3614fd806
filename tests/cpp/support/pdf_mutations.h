// Damaged copies of a PDF, as files get damaged by careless writers, transfers and hand edits:
// flipped bytes, lines deleted or doubled, keywords misspelt or in capitals, and stray keywords,
// strings and longer words that start with a keyword, placed near the "stream" and "endobj"
// keywords where they confuse a reader most. damage() adds what writers and editors put into
// streams: lines that look like object headers, "endobj" and "endstream" in strings, comments
// and data, lines added to a stream after the file was written, "stream" glued to its data,
// "endstream" glued to "endobj", and whole PDF files attached in new stream objects. Every
// damage records the bytes it touched (last_copy()). A fixed seed gives the same copies on
// every run.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/edited_copy.h"

namespace kordune::testing {

class PdfMutator {
 public:
  explicit PdfMutator(std::uint64_t seed) : random_(seed) {}

  // A copy of `file` with one to three damages of the ordinary kinds.
  std::string mutate(std::string_view file);
  // A copy of `file` with one or two damages of any kind, mostly those inside streams.
  std::string damage(std::string_view file);
  // What the last copy's damages were, one line each, for a failure message.
  const std::vector<std::string>& last_damages() const { return damages_; }
  // The last copy with every edit that made it.
  const EditedCopy& last_copy() const { return copy_; }

 private:
  std::size_t below(std::size_t n) { return n == 0 ? 0 : random_() % n; }
  // Makes an edit to the copy and notes it; returns the edit's number.
  std::size_t edit(std::size_t at, std::size_t count, std::string_view text, std::string what);
  // A position near a "stream" or "endobj" keyword of the copy (anywhere when it holds none).
  std::size_t near_keyword();
  void ordinary_damage();
  void flip_bytes();
  void delete_or_double_line();
  void misspell_keyword();
  void insert_stray();
  // The damages inside streams (pdf_mutations_streams.cpp).
  void words_in_data();
  void header_between_objects();
  void glue_stream_to_data();
  void glue_endstream_to_endobj();
  void attach_file();
  // An object number the copy uses, or one it does not.
  std::uint32_t header_number(bool own);

  std::mt19937_64 random_;
  EditedCopy copy_;
  std::vector<std::string> damages_;
};

}  // namespace kordune::testing
