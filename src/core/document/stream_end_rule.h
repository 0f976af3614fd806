// Where the data of a stream end when its /Length does not land on "endstream": one rule for the
// scan of a whole file and for a read at an object's offset, decided from the stream's own bytes
// and from what directly follows each keyword that could end them.
//
// A file held in the data ("%PDF-" where the data start, blanks before it allowed) ends at the
// first "%%EOF" after which a word starting "end" stands: its stream's "endstream", what is left
// of it, or "endobj". A /Length that stops inside it is wrong; the stream's data end before that
// "endstream", else after the "%%EOF".
//
// Otherwise, among the keywords of the stream's region (its data up to where the next stream
// opens, or the object's own bytes), the data end before:
// 1. the first "endstream" followed by what goes on as objects (a header wherever it stands on
//    its line, "xref", "trailer", "startxref" or the end of the file), or by its "endobj" that
//    ends its line or is followed so;
// 2. else the first "endstream" that ends its line and comes before the stream's own "endobj"
//    (the first "endobj" followed by objects);
// 3. else that "endobj";
// 4. else the first "endstream".
// Blanks and comments may stand between a keyword and what follows it. An "endstream" after a
// "%" on its line is a comment's word, none of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace kordune {

class WhiteSpaceRuns;

struct StreamEnd {
  std::size_t data_end;  // where the data end
  std::size_t resume;    // where the bytes after them are read as objects again
};

// The keywords of a stream's region, each list ascending.
struct StreamEndKeywords {
  std::span<const std::size_t> endstreams;  // "endstream" keywords outside comments
  std::span<const std::size_t> endobjs;     // "endobj" keywords
};

// Whether what stands at a position goes on as objects (rule 1): the caller knows where its
// headers and its object's end are.
using ObjectsAt = std::function<bool(std::size_t)>;

// Rules 1 to 4 for the stream whose data start at `start` in `file`. `walked`, when given, gets
// the bytes read added to it.
std::optional<StreamEnd> end_by_keywords(std::span<const std::uint8_t> file, std::size_t start,
                                         const StreamEndKeywords& keywords,
                                         const ObjectsAt& objects_at, const WhiteSpaceRuns& white,
                                         std::size_t* walked = nullptr);

// Whether the data at `start` begin a held file: "%PDF-" after blanks.
bool holds_file(std::span<const std::uint8_t> file, std::size_t start);
// Whether the "%%EOF" at `at` closes a held file: a word starting "end" follows it.
bool closes_held_file(std::span<const std::uint8_t> file, std::size_t at);
// The end of a held file closed by the "%%EOF" at `at` (closes_held_file).
StreamEnd held_file_end(std::span<const std::uint8_t> file, std::size_t start, std::size_t at);

// Where the keywords of the rules stand in `file`'s bytes [begin, end), each list ascending.
struct KeywordPositions {
  std::vector<std::size_t> endstreams;  // outside comments (after_percent)
  std::vector<std::size_t> endobjs;
  std::vector<std::size_t> file_ends;  // "%%EOF"
};
KeywordPositions find_end_keywords(std::span<const std::uint8_t> file, std::size_t begin,
                                   std::size_t end);

// For each of `sorted` (ascending, at or after `begin`), whether a "%" stands before it on its
// line, looking back no further than `begin`. Each byte is read once.
std::vector<bool> after_percent(std::span<const std::uint8_t> file, std::size_t begin,
                                const std::vector<std::size_t>& sorted);

}  // namespace kordune
