// Where the data of a stream end when its /Length does not land on "endstream": one rule for the
// scan of a whole file and for a read at an object's offset, decided from the stream's own bytes
// and from what directly follows each keyword that could end them.
//
// A file held in the data ("%PDF-" where the data start, blanks before it allowed, or beginning
// their second line) ends at the first "%%EOF" after which a word starting "end" stands: its
// stream's "endstream", what is left of it, or "endobj". A /Length that stops inside it is
// wrong; the stream's data end before that "endstream", else after the "%%EOF". A held file
// that lost its "%%EOF" ends at the first "endstream" or "endobj" after its first "trailer" or
// "startxref".
//
// Otherwise, among the keywords of the stream's region (its data up to where the next stream
// opens, or the object's own bytes), the data end before:
// 1. the first "endstream" followed, its "endobj" between or not, by what goes on as objects: a
//    header wherever it stands on its line (of an object that reads whole: its value parses and
//    "endobj", "stream" or the next header follows), "xref", "trailer", "startxref" or the end of
//    the file;
// 2. else the stream's own "endobj" (the first "endobj" followed by objects, a header there
//    whether its object reads whole or not), when no header stands between the data and it, less
//    a last line that shows what is left of "endstream";
// 3. else the first "endstream" that ends its line and comes before that "endobj";
// 4. else the header of the first whole object that begins a line before that "endobj" (the
//    next object: the stream lost both its keywords);
// 5. else that "endobj";
// 6. else the first "endstream".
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

// What the reader of a stream knows of the file around it: where its headers and its object's
// end are.
class StreamSurroundings {
 public:
  virtual ~StreamSurroundings() = default;
  // Whether what stands at `pos` goes on as objects (rules 1 and 2); a header counts for rule 1
  // only where its object reads whole (`whole`).
  virtual bool objects_at(std::size_t pos, bool whole) = 0;
  // Whether a header stands in [from, to).
  virtual bool header_between(std::size_t from, std::size_t to) = 0;
  // The first header in [from, to) of a whole object that begins a line (rule 4).
  virtual std::optional<std::size_t> whole_object_between(std::size_t from, std::size_t to) = 0;
};

// How long a first line before a held file's header may be.
inline constexpr std::size_t kHeldFileHeaderWithin = 1024;

// Rules 1 to 6 for the stream whose data start at `start` in `file`, its region's keywords
// `keywords` ending at `limit`. `walked`, when given, gets the bytes read added to it.
std::optional<StreamEnd> end_by_keywords(std::span<const std::uint8_t> file, std::size_t start,
                                         std::size_t limit, const StreamEndKeywords& keywords,
                                         StreamSurroundings& around, const WhiteSpaceRuns& white,
                                         std::size_t* walked = nullptr);

// Where data that run up to "endobj" at `endobj` end: before its end-of-line marker, and before
// a last line that holds only what is left of "endstream" (a word starting "ends").
std::size_t before_endobj(std::span<const std::uint8_t> file, std::size_t start,
                          std::size_t endobj);

// Where the header of a file held in the data at `start` stands, or nothing.
std::optional<std::size_t> held_file_header(std::span<const std::uint8_t> file,
                                            std::size_t start);
// Whether the "%%EOF" at `at` closes a held file: a word starting "end" follows it.
bool closes_held_file(std::span<const std::uint8_t> file, std::size_t at);
// A file held in a stream's data: where its header stands, and where the stream's data end.
struct HeldFile {
  std::size_t header;
  StreamEnd end;
  // Whether a /Length whose data end at `length_end` stops inside the file, so is wrong.
  bool cuts(std::size_t length_end) const { return header < length_end && length_end < end.data_end; }
};
// The held file of the stream whose data start at `start`, its header at `header`, closed by the
// "%%EOF" at `at` (closes_held_file).
HeldFile held_file_end(std::span<const std::uint8_t> file, std::size_t start, std::size_t header,
                       std::size_t at);
// The held file of a stream whose data start at `start` and hold no "%%EOF" that closes it,
// its header at `header`: it ends at the "endstream" or "endobj" at `keyword`, the first after
// its trailer.
HeldFile held_file_without_end(std::span<const std::uint8_t> file, std::size_t start,
                               std::size_t header, std::size_t keyword);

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
