// Where the data of a stream end when its /Length does not land on "endstream": one rule for the
// scan of a whole file and for a read at an object's offset, decided from the stream's own bytes
// and from what directly follows each keyword that could end them.
//
// A /Length that lands on "endstream" ends the data, whatever they hold. Otherwise, a file held
// in the data ("%PDF-", or a comment line that a damage left of it, where the data start, after
// blanks, a byte-order mark or a message's header lines, or beginning their second line after a
// first line of one word, with the file's first object on the next line that is no comment and
// an object header before any "endstream"; or
// unfiltered data that the stream's dictionary says are a PDF file) belongs to that stream alone
// and ends where held_file_ends.h says: at its own tail, the first "startxref" after its header,
// standing where a file puts one (after a trailer, an object or a cross-reference table), whose
// value, on a line of its own, a word starting "end" follows (its stream's "endstream", what is
// left of it, or "endobj"), blanks and comments between ("%%EOF", or what is left of it); a tail
// that objects follow instead is an update's. A tail with junk in it (a "startxref" damaged too)
// ends at its first "%%EOF" when no "endobj" comes before it; a file that lost its "startxref"
// too, after its trailer dictionary (standing so too), or where a "%%EOF" after a number (what is
// left of its startxref line) is followed so. A file without such a tail ends before the first
// "endstream" that closes no stream opened inside it; one whose streams never close (cut, or
// headers nested without end) before the first "endstream" that objects follow, its "endobj"
// between or not. The stream's data end before that word.
//
// Otherwise, among the keywords of the stream's region (its data up to where the next stream
// opens, or the object's own bytes), take the first "endobj" followed by what goes on as objects
// (a header wherever it stands on its line, "xref", "trailer", "startxref" or the end of the
// file): the stream's own when no header stands between the data and it, a value starts after
// the header that follows it, and the file goes on as objects after that object's "endobj" too
// ("endobj" and a short object on lines of the data go on with data). The data end before:
// 1. the first "endstream" before the stream's own "endobj" followed, its "endobj" between or
//    not, by what goes on as objects, a header there only where a value starts after it (a
//    dictionary, an array, a string, a name, a number, true, false or null: a line
//    "endstream endobj 99 0 obj" added to content goes on with content) and the object reads
//    whole, its value followed by "endobj", "stream" or the next header (a header shown in a
//    string, "(endstream endobj 5 0 obj << >>) Tj", goes on with the string);
// 2. else the stream's own "endobj", less a last line that shows what is left of "endstream";
// 3. else the first "endstream" that ends its line and comes before that first "endobj";
// 4. else the header of the first whole object that begins a line, indented or after one word
//    (a stream's only at the line's very start or after a word starting "end"), before that
//    first "endobj" (the next object: the stream lost both its keywords);
// 5. else that first "endobj";
// 6. else the first "endstream".
// Blanks and comments may stand between a keyword and what follows it. A keyword in a comment or
// in a string on a line of text is none of these (outside_text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/model/dict.h"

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
  // How far what stands at a position must go on as objects.
  enum class Follow {
    kAny,    // any header, "xref", "trailer", "startxref" or the end of the file
    kValue,  // those, a header only where a value starts after it and its object reads whole
    kTwice,  // as kValue, and after the object's "endobj" the file goes on as objects again
  };
  // Whether what stands at `pos` goes on as objects, as far as `follow` asks.
  virtual bool objects_at(std::size_t pos, Follow follow) = 0;
  // Whether a header stands in [from, to).
  virtual bool header_between(std::size_t from, std::size_t to) = 0;
  // The first header in [from, to) of a whole object that begins a line (rule 4).
  virtual std::optional<std::size_t> whole_object_between(std::size_t from, std::size_t to) = 0;
};

// How long the one word before a held file's header may be.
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

// Where what follows an "endstream" that ends at `pos` goes on, past blanks, its "endobj" (glued
// to the next header or not, or what a damage left of it: a word starting with 'e' of up to six
// letters, ending its line) and the blanks after it.
std::size_t past_endobj(std::span<const std::uint8_t> file, std::size_t pos);

// Whether "stream" at `at` opens a stream: it follows a dictionary's ">>" (blanks between),
// whatever byte comes after it, or it is a whole word that begins a line (a dictionary that lost
// its ">>", a comment after it). The "stream" of "endstream" opens nothing.
bool opens_stream(std::span<const std::uint8_t> data, std::size_t at);

// Where a file's header stands where the data at `start` start, or nothing: "%PDF-", or what a
// damage left of it (a comment line), with the file's first object on the next line that is no
// comment; the caller checks that an object follows it before "endstream". It may follow
// blanks, a UTF-8 byte-order mark, a first line of one word, or a message's header lines
// ("Content-Type: application/pdf") and a blank line. Where the data start, when the stream's
// dictionary vouches for a PDF file (`vouched`: names_pdf_file) whose header a damage broke.
std::optional<std::size_t> held_file_header_at(std::span<const std::uint8_t> file,
                                               std::size_t start, bool vouched = false);
// Whether a stream's dictionary says its data are a PDF file as stored: /Subtype
// /application#2Fpdf, as embedded files say it, and no /Filter (filtered data are never a held
// file, whatever the dictionary says).
bool names_pdf_file(const Dict& dict);
// A file held in a stream's data: where its header stands, and where the stream's data end.
struct HeldFile {
  std::size_t header;
  StreamEnd end;
};
// Where the word stands that closes a held file at the tail at `at` ("startxref", "trailer" or
// "%%EOF"; the next tail at `next`), or nothing. Which held file a tail closes is for
// held_file_ends.h to say: only the one whose data hold it at their own level.
std::optional<std::size_t> held_file_closing(std::span<const std::uint8_t> file, std::size_t at,
                                             std::size_t next);
// The held file of the stream whose data start at `start`, its header at `header`, closed by
// the word at `word` (held_file_closing).
HeldFile held_file_end(std::span<const std::uint8_t> file, std::size_t start, std::size_t header,
                       std::size_t word);

// Where the keywords of the rules stand in `file`'s bytes [begin, end), each list ascending.
struct KeywordPositions {
  std::vector<std::size_t> endstreams;  // outside comments
  std::vector<std::size_t> endobjs;     // outside comments
};
KeywordPositions find_end_keywords(std::span<const std::uint8_t> file, std::size_t begin,
                                   std::size_t end);
// Those of `keywords` (ascending, at or after `begin`) that stand in no comment, looking back
// no further than `begin`: a comment starts at a "%" after a line end, a blank or a delimiter,
// and only text (printable ASCII and tabs) stands between it and the keyword. Binary data may
// hold a "%" anywhere. Each byte is read once.
std::vector<std::size_t> outside_comments(std::span<const std::uint8_t> file, std::size_t begin,
                                          std::vector<std::size_t> keywords);
// Those of `keywords` (ascending, at or after `begin`) that stand in no string opened before them
// on a line of text: "(endstream endobj 5 0 obj << >>) Tj" shows its keywords. A line that holds
// other bytes (binary data) holds no string. Each byte is read once.
std::vector<std::size_t> outside_strings(std::span<const std::uint8_t> file, std::size_t begin,
                                         std::vector<std::size_t> keywords);
// Those of `keywords` that stand in neither a comment nor a string (the two above).
std::vector<std::size_t> outside_text(std::span<const std::uint8_t> file, std::size_t begin,
                                      std::vector<std::size_t> keywords);
// Where "startxref", "trailer" and "%%EOF" stand in [begin, end), ascending: the tails of held
// files.
std::vector<std::size_t> find_tails(std::span<const std::uint8_t> file, std::size_t begin,
                                    std::size_t end);

}  // namespace kordune
