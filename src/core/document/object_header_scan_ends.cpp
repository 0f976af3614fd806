// Where a stream whose /Length does not land ends during the scan (object_header_scan.h): at the
// first "endstream" after which the file goes on as objects. What its data hold (a header, a
// stray keyword in a string or a comment, a whole file) never ends it.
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

namespace kordune {
namespace {

constexpr std::string_view kPairedEnd = "endstream";
constexpr std::string_view kObjectEnd = "endobj";
constexpr std::string_view kStreamWord = "stream";
constexpr std::string_view kFileStart = "%PDF-";
constexpr std::string_view kFileEnd = "%%EOF";

// Where `text` occurs, in file order, each kept when `keep` says so.
template <typename Keep>
std::vector<std::size_t> positions(std::span<const std::uint8_t> data, std::string_view text,
                                   Keep keep) {
  std::vector<std::size_t> found;
  for (std::optional<std::size_t> hit = find_text(data, text); hit;
       hit = find_text(data, text, *hit + text.size())) {
    if (keep(*hit)) found.push_back(*hit);
  }
  return found;
}

// The first of `sorted` at or after `pos`, or nothing.
std::optional<std::size_t> first_from(const std::vector<std::size_t>& sorted, std::size_t pos) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), pos);
  if (it == sorted.end()) return std::nullopt;
  return *it;
}

// Whether "stream" at `at` opens a stream: it follows a dictionary's ">>" (blanks between),
// whatever byte comes after it, or it is a whole word that begins a line (a dictionary that lost
// its ">>", a comment after it). The "stream" of "endstream" opens nothing.
bool opens_stream(std::span<const std::uint8_t> data, std::size_t at) {
  if (at >= 3 && starts_with(data, at - 3, "end")) return false;
  std::size_t before = at;
  bool crossed_line_end = false;
  while (before > 0 && is_blank_byte(data[before - 1])) {
    --before;
    crossed_line_end = crossed_line_end || is_line_end(data[before]);
  }
  if (before >= 2 && starts_with(data, before - 2, ">>")) return true;
  const bool begins_line = at == 0 || is_line_end(data[at - 1]);
  return (begins_line || crossed_line_end) && keyword_at(data, at, kStreamWord);
}

// For each of `sorted`, whether a "%" stands before it on its line: a comment's word. Writers
// put "endstream" on a line of its own, or right after the data. Each byte is read once: the
// walk back from one stops at the one before, whose answer holds for both.
std::vector<bool> after_percent(std::span<const std::uint8_t> data,
                                const std::vector<std::size_t>& sorted) {
  std::vector<bool> flags(sorted.size());
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    const std::size_t floor = k > 0 ? sorted[k - 1] : 0;
    std::size_t p = sorted[k];
    while (p > floor && !is_line_end(data[p - 1]) && data[p - 1] != '%') --p;
    flags[k] = p > floor ? data[p - 1] == '%' : k > 0 && flags[k - 1];
  }
  return flags;
}

}  // namespace

// The keyword "stream" of an object whose dictionary did not parse, or did not end right before
// it: a "stream" after `value_end` (what the value took) and before the object's "endobj" that
// follows ">>" (blanks between) or begins a line as a whole word. Where its data start, or
// nothing.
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
    if (!after_dict && !(begins_line && keyword_at(object, at, kStreamWord))) continue;
    const std::span<const std::uint8_t> rest = object.subspan(at);
    if (std::optional<std::size_t> start = stream_data_start(rest)) return at + *start;
  }
  return std::nullopt;
}

void ObjectHeaderScan::Builder::find_keywords() {
  if (keywords_found_) return;
  keywords_found_ = true;
  scan_.touched_ += 3 * data_.size();  // a search for "stream", for "endobj" and for "%"
  // "stream" finds "endstream" too.
  for (std::optional<std::size_t> hit = find_text(data_, kStreamWord); hit;
       hit = find_text(data_, kStreamWord, *hit + kStreamWord.size())) {
    const std::size_t end_at = *hit - std::min<std::size_t>(*hit, 3);
    if (*hit >= 3 && endstream_keyword_at(data_, end_at)) {
      endstreams_.push_back(end_at);
    } else if (opens_stream(data_, *hit)) {
      openers_.push_back(*hit);
    }
  }
  endstream_in_comment_ = after_percent(data_, endstreams_);
  endobjs_ = positions(data_, kObjectEnd, [&](std::size_t at) {
    return keyword_at(data_, at, kObjectEnd);
  });
  for (std::optional<std::size_t> hit = find_text(data_, "%"); hit;
       hit = find_text(data_, "%", *hit + 1)) {
    if (starts_with(data_, *hit, kFileStart)) file_starts_.push_back(*hit);
    if (starts_with(data_, *hit, kFileEnd)) file_ends_.push_back(*hit);
  }
  // From the last "%%EOF" back: the first at or after each that "endstream" follows.
  closing_file_end_.assign(file_ends_.size(), file_ends_.size());
  for (std::size_t k = file_ends_.size(); k-- > 0;) {
    const std::size_t after = skip_blanks(data_, file_ends_[k] + kFileEnd.size());
    if (endstream_keyword_at(data_, after)) {
      closing_file_end_[k] = k;
    } else if (k + 1 < file_ends_.size()) {
      closing_file_end_[k] = closing_file_end_[k + 1];
    }
  }
}

// Where the file goes on as objects at `pos` (after an end's keywords and the white space after
// them): its end, a cross-reference section, a trailer, or a header that begins a line (of a
// number no header taken so far has, when `new_number`).
bool ObjectHeaderScan::Builder::objects_follow(std::size_t pos, bool new_number) {
  if (pos >= data_.size()) return true;
  if (keyword_at(data_, pos, "xref") || keyword_at(data_, pos, "trailer") ||
      keyword_at(data_, pos, "startxref")) {
    return true;
  }
  auto header = header_from(pos);
  return header != found_.end() && header->start == pos &&
         begins_line(static_cast<std::size_t>(header - found_.begin())) &&
         (!new_number || !taken_numbers_.contains(header->objid));
}

// Whether the "endstream" at `at` ends a stream: it stands in no comment, its own "endobj" may
// follow it, then the file
// goes on as objects (with a header of a number not taken yet, when `new_number`). One followed
// by more content (") Tj ET") lies in the data.
bool ObjectHeaderScan::Builder::ends_at_endstream(std::size_t at, bool new_number) {
  const auto k = static_cast<std::size_t>(
      std::lower_bound(endstreams_.begin(), endstreams_.end(), at) - endstreams_.begin());
  if (k < endstreams_.size() && endstreams_[k] == at && endstream_in_comment_[k]) return false;
  std::size_t walked = 0;
  std::size_t pos = white_.skip_blanks(data_, at + kPairedEnd.size(), &walked);
  if (keyword_at(data_, pos, kObjectEnd)) pos += kObjectEnd.size();
  pos = white_.skip(data_, pos, &walked);
  scan_.touched_ += walked;
  return objects_follow(pos, new_number);
}

// Whether `at` lies in the value of the object of the header `i`, or in the blanks and comments
// after it: an "endstream" there is a string's or a comment's ("<</A 1>> % endstream").
bool ObjectHeaderScan::Builder::in_syntax_of(std::optional<std::size_t> i, std::size_t at) {
  return i && at < plain_reading(*i).syntax_end;
}

// The last "endstream" of the file that ends a stream: a walk past it looks for no other.
std::optional<std::size_t> ObjectHeaderScan::Builder::last_possible_endstream() {
  if (!last_endstream_) {
    last_endstream_.emplace();
    for (auto it = endstreams_.rbegin(); it != endstreams_.rend(); ++it) {
      if (ends_at_endstream(*it, false)) {
        *last_endstream_ = *it;
        break;
      }
    }
  }
  return *last_endstream_;
}

// A file held in a stream's data, from its "%PDF-" at `file_start` to its "%%EOF", is data
// whatever it holds: where a walk goes on after it. That is the first "%%EOF" before the next
// "%PDF-" that "endstream" follows (a file updated in place has several), else the first that
// "endobj" or a damaged "endstream" ("ends...") follows; nothing when none does: the file lost
// its end, and where its data end is not known.
std::optional<std::size_t> ObjectHeaderScan::Builder::skip_held_file(std::size_t file_start) {
  auto [known, added] = held_file_ends_.try_emplace(file_start);
  if (added) known->second = held_file_end(file_start);
  return known->second;
}

std::optional<std::size_t> ObjectHeaderScan::Builder::held_file_end(std::size_t file_start) {
  auto first = std::lower_bound(file_ends_.begin(), file_ends_.end(), file_start);
  if (first == file_ends_.end()) return std::nullopt;
  const std::size_t next_file = first_from(file_starts_, file_start + 1).value_or(data_.size());
  const std::size_t closing = closing_file_end_[static_cast<std::size_t>(first - file_ends_.begin())];
  if (closing < file_ends_.size() && file_ends_[closing] < next_file) {
    return file_ends_[closing] + kFileEnd.size();
  }
  // Without its "endstream", the stream's own "endobj" or what is left of the keyword ends the
  // file's data. Only the "%%EOF" lines up to the next file, each looked at once per file start.
  for (auto it = first; it != file_ends_.end() && *it < next_file; ++it) {
    const std::size_t after = skip_blanks(data_, *it + kFileEnd.size());
    if (keyword_at(data_, after, kObjectEnd) || starts_with(data_, after, "ends")) {
      return *it + kFileEnd.size();
    }
  }
  return std::nullopt;
}

// The end of a stream whose data start at `start` and whose /Length does not land. Walking the
// keywords after it in file order:
// - the first "endstream" after which the file goes on as objects ends it (ends_at_endstream);
//   a header, an "endobj" or a "stream" before it is data;
// - a file held in its data ("%PDF-" to "%%EOF") is passed over whole;
// - a stream that lost its "endstream" ends at its own "endobj" after which the file goes on as
//   objects, or at a header of a whole object that begins a line (a stream's only when "stream"
//   is glued to a word), whichever comes first, when the next stream opens before an
//   "endstream" ends it.
// Nothing when neither comes: it lost both keywords.
std::optional<ObjectHeaderScan::Builder::StreamEnd> ObjectHeaderScan::Builder::unlanded_end(
    std::size_t start) {
  // "stream" glued to a word ("streamlined edition") may be no keyword: any whole object that
  // begins a line, a stream too, ends data that no length vouches for.
  const bool glued = start > 0 && start < data_.size() && is_regular_byte(data_[start - 1]) &&
                     is_regular_byte(data_[start]);
  find_keywords();
  held_files_.clear();
  const std::optional<std::size_t> last_end = last_possible_endstream();
  std::optional<StreamEnd> own;  // the end of a stream that lost its "endstream"
  std::optional<std::size_t> current;  // the last header passed
  // Whether a file held in the data lost its "%%EOF": its objects may go on to any "endstream",
  // so only one followed by an object of a new number ends the stream.
  bool in_open_file = false;
  auto next_header = header_from(start);
  // Each keyword's next position, the size of the file past the end when none comes.
  const std::size_t none = data_.size() + 1;
  const auto next_of = [&](const std::vector<std::size_t>& sorted, std::size_t from) {
    return first_from(sorted, from).value_or(none);
  };
  std::size_t pos = start;
  for (;;) {
    const bool endstream_may_end = last_end && pos <= *last_end;
    const std::size_t endstream = endstream_may_end ? next_of(endstreams_, pos) : none;
    const std::size_t opener = next_of(openers_, pos);
    const std::size_t held = next_of(file_starts_, pos);
    const std::size_t endobj = own ? none : next_of(endobjs_, pos);
    while (next_header != found_.end() && next_header->start < pos) ++next_header;
    const std::size_t header = next_header != found_.end() ? next_header->start : none;
    const std::size_t next = std::min({endstream, opener, held, endobj, header});
    if (next == none) break;
    scan_.touched_ += next - pos;
    if (next == held) {
      const std::optional<std::size_t> after = skip_held_file(next);
      pos = after.value_or(next + kFileStart.size());
      if (after) held_files_.emplace_back(next, pos);
      in_open_file = in_open_file || !after;
      // The "endstream" right after the file's "%%EOF" is the stream's, whatever follows it.
      const std::size_t closing = after ? skip_blanks(data_, *after) : data_.size();
      if (after && endstream_keyword_at(data_, closing)) {
        return StreamEnd{data_end_before(data_, start, closing), closing + kPairedEnd.size()};
      }
    } else if (next == endstream) {
      if (!in_syntax_of(current, next) && ends_at_endstream(next, in_open_file)) {
        return StreamEnd{data_end_before(data_, start, next), next + kPairedEnd.size()};
      }
      pos = next + kPairedEnd.size();
    } else if (next == header) {
      const auto i = static_cast<std::size_t>(next_header - found_.begin());
      if (!own && !in_open_file && begins_line(i) && reads_whole(i) &&
          (glued || !holds_stream(i))) {
        own = StreamEnd{next, next};
      }
      current = i;
      pos = found_[i].end;
    } else if (next == endobj) {
      std::size_t walked = 0;
      if (!in_open_file && objects_follow(white_.skip(data_, next + kObjectEnd.size(), &walked))) {
        own = StreamEnd{data_end_before(data_, start, next), next};
      }
      scan_.touched_ += walked;
      pos = next + kObjectEnd.size();
    } else {
      // The next stream opens: one that lost its "endstream" ends before it. Without that end,
      // "stream" lies in the data (a dictionary written out in them), or in a later stream whose
      // "endstream" still ends this one; past the last "endstream" that may, it is the next one's.
      if (own) return own;
      if (!endstream_may_end) break;
      pos = next + kStreamWord.size();
    }
  }
  return own;
}

}  // namespace kordune
