// Where a file held in one stream's data ends (stream_end_rule.h). A held file is the data of
// one stream: it is found from that stream's data start ("%PDF-", or where the data of a stream
// vouched for as a PDF file start) and ends
// - at its own tail (held_file_closing: "startxref", its value and the "%%EOF" after them are
//   one tail, or what a damage left of them), when that tail stands in the stream: files held
//   inside it are skipped (each "%PDF-" opens a file and each tail closes the innermost one
//   open, as brackets pair), and it comes before any "%PDF-" that follows the stream's end as
//   its keywords give it (below): that header and what follows it are another stream's;
// - else before the first "endstream" that closes nothing opened inside it (each "stream" after
//   a dictionary opens, each "endstream" closes): the stream's end.
// A file for which neither comes holds no end of its own (its reader ends it at the first
// "endstream" that objects follow). The tail goes first: a damage in the
// data of a stream inside the file (a stray "endstream") moves the end its keywords give, not
// its tail.
//
// The answers for every header are worked out together, in one pass back over each kind of
// keyword, so that asking for many held files, and for headers nested in each other, costs what
// the keywords cost once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kordune {

// A tail that can close a held file, and where the word stands that then ends its stream.
struct HeldFileTail {
  std::size_t at;
  std::size_t word;
};

// Keywords that open or close something, in file order: for each gap between them, the first
// keyword after it that closes what was open at the gap.
class LevelDrops {
 public:
  LevelDrops() = default;
  // `opening` and `closing`: positions, each ascending.
  LevelDrops(std::span<const std::size_t> opening, std::span<const std::size_t> closing);
  // The position of the first keyword after `pos` that closes what was open there, or nothing.
  std::optional<std::size_t> drop_after(std::size_t pos) const;

 private:
  static constexpr std::size_t kNone = SIZE_MAX;
  std::vector<std::size_t> positions_;  // both kinds, in file order
  // For each gap (gap g: before keyword g; gap size(): after the last), that keyword's index,
  // or kNone.
  std::vector<std::size_t> drop_;
};

class HeldFileEnds {
 public:
  HeldFileEnds() = default;
  // `openers`: the "stream" keywords that open streams; `endstreams`: the "endstream" keywords
  // outside comments and strings; `headers`: every "%PDF-"; `tails`: the tails that close a file
  // (held_file_closing). Each ascending.
  HeldFileEnds(std::span<const std::size_t> openers, std::span<const std::size_t> endstreams,
               std::vector<std::size_t> headers, std::span<const HeldFileTail> tails);

  // Where the word stands that ends the file held from `header`, or nothing.
  std::optional<std::size_t> closing_word(std::size_t header) const;

 private:
  LevelDrops streams_;                 // openers and endstreams
  LevelDrops files_;                   // headers and tails
  std::vector<std::size_t> headers_;   // every "%PDF-"
  std::vector<HeldFileTail> tails_;    // one per closing word
};

}  // namespace kordune
