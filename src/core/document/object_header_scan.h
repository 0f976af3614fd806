// Finds object headers ("12 0 obj") anywhere in a file's bytes: the whole-file scan that rebuilds
// the cross-reference data of a file whose own is unusable, finds the objects that data places
// wrongly, and finds every object stream. It matches what the pattern (\d+)\s+(\d+)\s+obj\b finds
// scanning left to right, with ASCII digits and, for \s, any run of the blank bytes every reader
// of object headers skips (core/parser/blank_bytes.h) and of comments.
//
// Headers inside the data of a stream are data, not objects, and so are headers after a "%" on
// their line that no string holds (a comment's). Streams are recognised in file order, and each
// ends at its own "endstream", which is:
// - the one its /Length lands on (direct, or an object found outside the streams before it),
//   whatever the data hold and whatever follows the word ("endstreamendobj");
// - else, when the data hold a file, where that file ends (stream_end_rule.h, held_file_ends.h);
// - else, when that /Length is followed by "endobj" or the next header instead, there (only the
//   keyword is missing);
// - else where stream_end_rule.h says, over the stream's region: its data up to where the next
//   stream opens. A region that holds nothing that could end the stream, neither a keyword nor
//   the header of a whole object, shows the next stream's header in its data, and the stream's
//   end is looked for past it. A stream that nothing ends ends where the next object begins.
// A dictionary with a /Length after which "stream" was lost or damaged still opens data
// (lost_stream_keyword).
//
// "stream" after a dictionary's ">>" opens the data whatever follows it; elsewhere a keyword is a
// whole token: "stream", "endstream", "obj" and "endobj" followed by a regular byte
// ("streamlined", "objective") are none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/result.h"

namespace kordune {

class WhiteSpaceRuns;

struct ObjectHeaderMatch {
  std::string_view number;      // the object number's digits
  std::string_view generation;  // the generation number's digits
  std::size_t start = 0;        // offset of the first digit of the object number
  std::size_t end = 0;          // offset just past "obj"
};

// Calls `visit` for each header in file order.
void scan_object_headers(std::span<const std::uint8_t> data,
                         const std::function<void(const ObjectHeaderMatch&)>& visit);

// Decimal digits as an unsigned value no larger than `max`; nullopt when it does not fit.
std::optional<std::uint64_t> parse_decimal(std::string_view digits, std::uint64_t max);

// The header "N G obj" at `offset` of `file`, as every lookup reads it: the two numbers as the
// file writes them and where the object's value starts (past the white space after "obj").
// Blanks and comments between the parts are white space however long; `white` remembers long
// runs, so that headers read in one run walk it once. `examined`, when given, gets the bytes
// read added to it.
struct ObjectHeaderAt {
  std::int64_t objid;
  std::int64_t genno;
  std::size_t body;
  // A digit stands right before the offset: the number there is longer ("7 0 obj" read one byte
  // into "17 0 obj"), so the offset holds no header of `objid`. Only a read that takes whatever
  // object stands there (startxref's) uses such a header.
  bool inside_number = false;
  bool is(std::int64_t number, std::int64_t generation) const {
    return !inside_number && objid == number && genno == generation;
  }
};
Result<ObjectHeaderAt> read_object_header(std::span<const std::uint8_t> file, std::size_t offset,
                                          const WhiteSpaceRuns& white,
                                          std::size_t* examined = nullptr);

// A header whose numbers fit 32 bits.
struct ObjectHeader {
  std::size_t start = 0;  // the object number's first digit
  std::size_t end = 0;    // just past "obj"
  std::uint32_t objid = 0;
  std::uint32_t genno = 0;
};

// Every object header of a file outside stream data, read in one pass. Immutable once built, so
// it is shared by the threads that read the document.
class ObjectHeaderScan {
 public:
  explicit ObjectHeaderScan(std::span<const std::uint8_t> data);

  // In file order.
  const std::vector<ObjectHeader>& headers() const { return headers_; }
  // Every header the pass found, those in stream data too, in file order.
  const std::vector<ObjectHeader>& every_header() const { return every_header_; }
  // The last header of `objid` in file order (a later copy of an object replaces an earlier
  // one), else the last of its objects found whole in stream data (in_data_), or null.
  // Borrowed from the scan.
  const ObjectHeader* find(std::uint32_t objid) const;
  // The index of the header whose object number starts at `start`, or nothing.
  std::optional<std::size_t> header_at(std::size_t start) const;
  // Where the next header after `pos` starts (the end of the file when there is none): the end
  // of the object whose header is at `pos`.
  std::size_t next_start_after(std::size_t pos) const;
  // The same for the index-th header, without a search.
  std::size_t object_end(std::size_t index) const {
    return index + 1 < headers_.size() ? headers_[index + 1].start : file_size_;
  }
  // Whether `pos` lies in the data of a stream: after its "stream" keyword, before its end.
  bool in_stream_data(std::size_t pos) const;
  // The distinct object numbers found.
  std::size_t object_count() const { return last_.size(); }
  // Where "%PDF-" first occurs (0 when it does not): bytes before it are not the file's own.
  std::size_t pdf_header_offset() const { return pdf_header_offset_; }
  // The bytes the scan read (ObjectExtents::count): its pass over the file, the dictionaries
  // and /Length values it parsed, its searches for "endstream".
  std::size_t bytes_touched() const { return touched_; }

 private:
  class Builder;  // the pass that fills the fields below

  std::vector<ObjectHeader> headers_;
  std::vector<ObjectHeader> every_header_;
  std::unordered_map<std::uint32_t, std::size_t> last_;  // object number -> index in headers_
  // Objects whole on lines of their own in the data of streams whose /Length does not land (a
  // line added to a content stream): data to the stream, and objects to a lookup of a number the
  // file defines nowhere else. Those of a file held in the data are not. In file order.
  std::vector<ObjectHeader> in_data_;
  // Object number -> index in in_data_, for the numbers last_ lacks.
  std::unordered_map<std::uint32_t, std::size_t> in_data_last_;
  // The data of the streams among the objects, [begin, end), ascending and disjoint.
  std::vector<std::pair<std::size_t, std::size_t>> stream_data_;
  std::size_t file_size_ = 0;
  std::size_t pdf_header_offset_ = 0;
  std::size_t touched_ = 0;
};

}  // namespace kordune
