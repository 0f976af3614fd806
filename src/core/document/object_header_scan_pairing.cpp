// Which "endstream" ends which stream still open during the scan (object_header_scan.h): a
// keyword in the wrong place (a string or a comment of an object, a header's data inside a
// stream) never ends one.
#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "core/document/byte_search.h"
#include "core/document/object_header_scan_builder.h"
#include "core/document/stream_data.h"
#include "core/document/xref_reader.h"
#include "core/parser/blank_bytes.h"
#include "core/parser/pdf_parser.h"
#include "core/parser/ps_base_parser.h"

namespace kordune {
namespace {

constexpr std::string_view kPairedEnd = "endstream";
constexpr std::string_view kObjectEnd = "endobj";
constexpr std::string_view kStreamWord = "stream";

// Where `word` stands as a keyword, in file order.
std::vector<std::size_t> keyword_positions(std::span<const std::uint8_t> data,
                                           std::string_view word) {
  std::vector<std::size_t> found;
  for (std::optional<std::size_t> hit = find_keyword(data, word); hit;
       hit = find_keyword(data, word, *hit + word.size())) {
    found.push_back(*hit);
  }
  return found;
}

}  // namespace

// The keyword "stream" of an object whose dictionary did not parse, or did not end right before
// it: a "stream" after `value_end` (what the value took) and before the object's "endobj" that
// follows ">>" (blanks between) or begins a line. Where its data start, or nothing.
std::optional<std::size_t> ObjectHeaderScan::Builder::broken_stream_keyword(
    std::size_t i, std::size_t value_end) const {
  const std::span<const std::uint8_t> object = data_.first(object_end(i));
  const std::size_t limit = find_keyword(object, kObjectEnd, value_end).value_or(object.size());
  const std::size_t line_floor = found_[i].end;
  for (std::optional<std::size_t> hit = find_text(object, kStreamWord, value_end);
       hit && *hit < limit; hit = find_text(object, kStreamWord, *hit + kStreamWord.size())) {
    const std::size_t at = *hit;
    if (at >= 3 && starts_with(object, at - 3, "end")) continue;
    std::size_t before = at;
    while (before > line_floor && is_blank_byte(object[before - 1]) &&
           !is_line_end(object[before - 1])) {
      --before;
    }
    const bool begins_line = before > line_floor && is_line_end(object[before - 1]);
    const bool after_dict = before >= line_floor + 2 && starts_with(object, before - 2, ">>");
    if (!begins_line && !after_dict) continue;
    const std::span<const std::uint8_t> rest = object.subspan(at);
    if (std::optional<std::size_t> start = stream_data_start(rest)) return at + *start;
  }
  return std::nullopt;
}

void ObjectHeaderScan::Builder::find_keywords() {
  if (keywords_found_) return;
  keywords_found_ = true;
  scan_.touched_ += 2 * data_.size();
  endstreams_ = keyword_positions(data_, kPairedEnd);
  endobjs_ = keyword_positions(data_, kObjectEnd);
}

// The "endobj" that ends a stream whose data start at `start` and that lost its "endstream" (no
// "endstream" before the next header `next`): the first after the data's start, before `next`.
// Data may show the word ("(endobj) Tj"): a stream with an "endstream" of its own ends there.
std::optional<std::size_t> ObjectHeaderScan::Builder::own_endobj(std::size_t start,
                                                                 std::size_t next) const {
  auto endobj = std::lower_bound(endobjs_.begin(), endobjs_.end(), start);
  if (endobj == endobjs_.end() || *endobj >= next) return std::nullopt;
  auto endstream = std::lower_bound(endstreams_.begin(), endstreams_.end(), start);
  if (endstream != endstreams_.end() && *endstream < next) return std::nullopt;
  return *endobj;
}

// Each "endstream" before `pos` that lies outside known stream data and ends a stream
// (ends_a_stream) ends the innermost stream still open, or the outermost one whose data hold
// that stream's header: what followed that stream's "stream" keyword is its data, headers
// included.
void ObjectHeaderScan::Builder::meet_endstreams_before(std::size_t pos) {
  for (; next_endstream_ < endstreams_.size() && endstreams_[next_endstream_] < pos;
       ++next_endstream_) {
    const std::size_t at = endstreams_[next_endstream_];
    if (at < data_end_ || open_.empty() || !ends_a_stream(at)) continue;
    const std::optional<std::size_t> k =
        first_stream_free_of_whole_objects(outermost_holding(open_.size() - 1));
    if (!k) continue;
    const Open stream = open_[*k];
    open_.resize(*k);
    scan_.headers_.resize(stream.header + 1);
    taken_.resize(stream.header + 1);
    while (!whole_taken_.empty() && whole_taken_.back() > stream.header) whole_taken_.pop_back();
    scan_.stream_data_.resize(stream.data_index);
    add_data(stream.start, data_end_before(data_, stream.start, at));
    data_end_ = at + kPairedEnd.size();
  }
}

// Of the streams open_[outermost] to the innermost, which an "endstream" ends with those inside
// it, the outermost whose data would take no object whole on lines of its own (whole_taken_):
// such an object is the file's, whatever "endstream" comes after it. Nothing when even the
// innermost's would.
std::optional<std::size_t> ObjectHeaderScan::Builder::first_stream_free_of_whole_objects(
    std::size_t outermost) const {
  if (whole_taken_.empty()) return outermost;
  const std::size_t last_whole = whole_taken_.back();
  // Headers are taken in file order: the streams opened at or after the last whole object hold
  // none in their data.
  auto free = std::lower_bound(open_.begin() + static_cast<std::ptrdiff_t>(outermost), open_.end(),
                               last_whole,
                               [](const Open& o, std::size_t whole) { return o.header < whole; });
  if (free == open_.end()) return std::nullopt;
  return static_cast<std::size_t>(free - open_.begin());
}

// Whether the "endstream" at `at`, which follows the last header taken, ends a stream. In the
// data of the innermost open stream's own object it does, whatever precedes it ("...ET" with no
// line end). In an object read as an object, one inside its value (a string, a comment of its
// dictionary) or in a comment after it does not. Elsewhere it starts a line or follows a blank,
// as writers put it.
bool ObjectHeaderScan::Builder::ends_a_stream(std::size_t at) {
  const std::size_t last = taken_.back();
  if (open_.back().found == last) return true;
  // A stream whose data ended is read as an object up to that end.
  const bool stream = stream_starts_.contains(last);
  if (in_object_syntax(last, at, stream ? std::optional(data_end_) : std::nullopt)) return false;
  return is_blank_byte(data_[at - 1]);
}

// An object's value is parsed once, when the first "endstream" among its bytes is met; a
// stream's value ends at `data_end`, the end of its data or of its "endstream". A value that does
// not parse is no object's (binary data that show a header, say): nothing in it is taken for
// syntax.
bool ObjectHeaderScan::Builder::in_object_syntax(std::size_t i, std::size_t at,
                                                 std::optional<std::size_t> data_end) {
  auto [it, added] = syntax_.try_emplace(i);
  ObjectSyntax& syntax = it->second;
  if (added && data_end) {
    syntax.value_end = *data_end;
    syntax.comments = comments_after(*data_end);
  } else if (added) {
    const std::optional<std::size_t> size = value_size(i, object_end(i));
    syntax.value_end = found_[i].end + size.value_or(0);
    if (size) syntax.comments = comments_after(syntax.value_end);
  }
  if (at < syntax.value_end) return true;
  // The comments come in file order, disjoint.
  auto after = std::upper_bound(
      syntax.comments.begin(), syntax.comments.end(), at,
      [](std::size_t pos, const std::pair<std::size_t, std::size_t>& c) { return pos < c.first; });
  return after != syntax.comments.begin() && at < std::prev(after)->second;
}

std::optional<std::size_t> ObjectHeaderScan::Builder::value_size(std::size_t i, std::size_t end) {
  const std::span<const std::uint8_t> bytes = data_.subspan(found_[i].end, end - found_[i].end);
  PDFParser parser(bytes);
  Result<PDFObject> value = parser.parse_object();
  scan_.touched_ += parser.tell();
  if (!value) return std::nullopt;
  if (value->int_if() == nullptr) return parser.tell();
  // The parser read ahead for "N G R": the number alone is the value.
  PSBaseParser number(bytes);
  TokenView token;
  (void)number.scan(token);
  return number.tell();
}

// The comments after an object's value (at `from`), up to what is neither a blank, a comment
// nor its "endobj", or the next header.
std::vector<std::pair<std::size_t, std::size_t>> ObjectHeaderScan::Builder::comments_after(
    std::size_t from) {
  std::vector<std::pair<std::size_t, std::size_t>> comments;
  auto next = std::lower_bound(
      found_.begin(), found_.end(), from,
      [](const ObjectHeader& h, std::size_t pos) { return h.start < pos; });
  const std::span<const std::uint8_t> object =
      data_.first(next != found_.end() ? next->start : data_.size());
  std::size_t p = from;
  for (;;) {
    p = skip_blanks(object, p);
    if (p < object.size() && object[p] == '%') {
      const std::size_t start = p;
      while (p < object.size() && !is_line_end(object[p])) ++p;
      comments.emplace_back(start, p);
    } else if (keyword_at(object, p, kObjectEnd)) {
      p += kObjectEnd.size();
    } else {
      break;
    }
  }
  scan_.touched_ += std::max(p, from) - from;
  return comments;
}

// The stream an "endstream" that would end open_[innermost] ends: the outermost of the open
// streams each of whose headers lies in the data of the one before it. A header lies in a
// stream's data when no "endobj" comes between the data's start and it: a stream that only lost
// its "endstream" still ends its object, while data that show a header ("4 0 obj<<>>stream")
// hold no "endobj" before it.
std::size_t ObjectHeaderScan::Builder::outermost_holding(std::size_t innermost) const {
  std::size_t k = innermost;
  while (k > 0) {
    const std::size_t header_start = found_[open_[k].found].start;
    auto endobj = std::lower_bound(endobjs_.begin(), endobjs_.end(), open_[k - 1].start);
    if (endobj != endobjs_.end() && *endobj < header_start) break;
    --k;
  }
  return k;
}

}  // namespace kordune
