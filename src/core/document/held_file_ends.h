// Where a file held in one stream's data ends (stream_end_rule.h). A held file is the data of
// one stream: it is found from that stream's data start ("%PDF-", or where the data of a stream
// vouched for as a PDF file start) and ends
// - at its own tail (held_file_closing: "startxref", its value and the "%%EOF" after them are
//   one tail, or what a damage left of them), when that tail stands in the stream: files held
//   inside it are skipped (each "%PDF-" opens a file and each tail closes the innermost one
//   open, as brackets pair), and it comes before any "%PDF-" that follows the stream's end as
//   its keywords give it (below): that header and what follows it are another stream's;
// - else before the first "endstream" after it that closes nothing opened inside it: a stream
//   whose /Length lands on "endstream" is skipped whole (landed_streams.h), whatever its data
//   show, headers, tails and keywords included, unless they show an "endstream" before that one
//   (it may have ended there); of the others, each "stream" after a dictionary opens and each
//   "endstream" closes.
// - else, its stream's "endstream" damaged too, before the first "endobj" after it that closes
//   no object opened inside it (each header opens one, each "endobj" closes one; those in landed
//   streams skipped).
// A file for which none comes holds no end of its own: a stream or an object of its own was cut,
// so that the keyword that ends the file closes it (its reader ends the file at the first
// "endstream" outside the landed streams that objects follow). The tail goes first: a damage in
// the data of a stream inside the file (a stray "endstream") moves the end its keywords give,
// not its tail.
//
// The answers for every header are worked out together, in one pass over each kind of keyword,
// so that asking for many held files, and for headers nested in each other, costs what the
// keywords cost once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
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
  // The keywords of a file, each ascending.
  struct Keywords {
    std::span<const std::size_t> openers;     // "stream" keywords that open streams
    std::span<const std::size_t> endstreams;  // "endstream" keywords outside comments and strings
    std::span<const std::size_t> objects;     // where object headers start
    std::span<const std::size_t> endobjs;     // "endobj" keywords outside comments and strings
    std::span<const std::pair<std::size_t, std::size_t>> landed;  // [opener, end of "endstream")
                                                                   // of streams whose /Length lands
    std::span<const std::size_t> headers;     // every "%PDF-"
    std::span<const HeldFileTail> tails;      // the tails that close a file (held_file_closing)
  };
  explicit HeldFileEnds(const Keywords& keywords);

  // Where the word stands that ends the file held from `header`, or nothing.
  std::optional<std::size_t> closing_word(std::size_t header) const;
  // The "endstream" keywords outside the landed streams, ascending.
  const std::vector<std::size_t>& free_endstreams() const { return endstreams_; }

 private:
  // Each outside the landed streams.
  std::vector<std::size_t> endstreams_;
  std::vector<std::size_t> headers_;  // every "%PDF-"
  std::vector<HeldFileTail> tails_;   // one per closing word
  LevelDrops streams_;                // openers and endstreams
  LevelDrops objects_;                // object headers and endobjs
  LevelDrops files_;                  // headers and tails
};

}  // namespace kordune
