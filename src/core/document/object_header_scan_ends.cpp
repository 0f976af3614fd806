// Where a stream whose /Length does not land ends during the scan: the rule of stream_end_rule.h,
// over the stream's region, from its data's start to where the next stream opens. A region
// that holds nothing that could end the stream, neither a keyword nor a whole object, shows the
// next stream's header in its data: the walk goes on past that opener.
#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "core/document/byte_search.h"
#include "core/document/document_base.h"
#include "core/document/landed_streams.h"
#include "core/document/object_header_scan_builder.h"
#include "core/document/file_keywords.h"
#include "core/document/stream_data.h"
#include "core/document/stream_end_rule.h"
#include "core/document/xref_reader.h"
#include "core/parser/blank_bytes.h"

namespace kordune {
namespace {

constexpr std::string_view kObjectEnd = "endobj";
constexpr std::string_view kStreamWord = "stream";

// The part of `sorted` in [from, limit).
std::span<const std::size_t> between(const std::vector<std::size_t>& sorted, std::size_t from,
                                     std::size_t limit) {
  auto first = std::lower_bound(sorted.begin(), sorted.end(), from);
  // A region holds few: gallop from its first before the search.
  std::size_t step = 1;
  const auto left = static_cast<std::size_t>(sorted.end() - first);
  while (step < left && first[static_cast<std::ptrdiff_t>(step)] < limit) step *= 2;
  auto last = std::lower_bound(first + static_cast<std::ptrdiff_t>(step / 2),
                               first + static_cast<std::ptrdiff_t>(std::min(step, left)), limit);
  return {first, last};
}

// Whether a value starts at `pos`: a dictionary, an array, a string, a name, a number, true,
// false or null.
bool value_starts_at(std::span<const std::uint8_t> data, std::size_t pos) {
  if (pos >= data.size()) return false;
  return std::string_view("<[(/+-.0123456789").find(static_cast<char>(data[pos])) !=
             std::string_view::npos ||
         keyword_at(data, pos, "true") || keyword_at(data, pos, "false") ||
         keyword_at(data, pos, "null");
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
  // A search for "stream", which finds "endstream" too, and one for "endobj".
  scan_.touched_ += 2 * data_.size();
  std::vector<std::size_t> endstreams;
  for (std::optional<std::size_t> hit = find_text(data_, kStreamWord); hit;
       hit = find_text(data_, kStreamWord, *hit + kStreamWord.size())) {
    const std::size_t end_at = *hit - std::min<std::size_t>(*hit, 3);
    if (*hit >= 3 && endstream_keyword_at(data_, end_at)) {
      endstreams.push_back(end_at);
    } else if (opens_stream(data_, *hit)) {
      openers_.push_back(*hit);
    }
  }
  keywords_.endstreams = outside_text(data_, 0, std::move(endstreams));
  // "endobj" glued to the next header ("endobj12 0 obj") lost the line end between them.
  std::vector<std::size_t> endobjs;
  for (std::optional<std::size_t> hit = find_text(data_, kObjectEnd); hit;
       hit = find_text(data_, kObjectEnd, *hit + kObjectEnd.size())) {
    const std::size_t after = *hit + kObjectEnd.size();
    auto header = header_from(after);
    if (keyword_at(data_, *hit, kObjectEnd) ||
        (header != found_.end() && header->start == after)) {
      endobjs.push_back(*hit);
    }
  }
  keywords_.endobjs = outside_text(data_, 0, std::move(endobjs));
}

// Where the files held in streams end, once needed: from the keywords that open and close
// streams and the tails that close a file, for every header at once (held_file_ends.h).
void ObjectHeaderScan::Builder::find_held_files() {
  if (held_found_) return;
  held_found_ = true;
  find_keywords();
  scan_.touched_ += 3 * data_.size();  // a search for "startxref", "trailer" and "%%EOF"
  const std::vector<std::size_t> tails = find_tails(data_, 0, data_.size());
  std::vector<HeldFileTail> closing;
  for (std::size_t k = 0; k < tails.size(); ++k) {
    const std::size_t next = k + 1 < tails.size() ? tails[k + 1] : data_.size();
    scan_.touched_ += next - tails[k];
    if (std::optional<std::size_t> word = held_file_closing(data_, tails[k], next)) {
      closing.push_back({tails[k], *word});
    }
  }
  scan_.touched_ += data_.size();  // and one for "%PDF-"
  LandedStreams landed = find_landed_streams(data_, openers_, found_, white_, &scan_.touched_);
  std::vector<std::size_t> objects;
  objects.reserve(found_.size());
  for (const ObjectHeader& header : found_) objects.push_back(header.start);
  const std::vector<std::size_t> headers = find_pdf_headers(data_);
  held_ends_ = HeldFileEnds({openers_, keywords_.endstreams, objects, keywords_.endobjs,
                             landed.landed, headers, closing});
  // A cross-reference stream whose /Length does not land was cut, with the file's tail: the
  // first "endstream" after its data start is the one that ends the file, where objects follow.
  for (std::size_t start : landed.cut_xref_starts) {
    const auto end = std::lower_bound(keywords_.endstreams.begin(), keywords_.endstreams.end(), start);
    if (end != keywords_.endstreams.end()) landed.xref_ends.push_back(*end);
  }
  std::sort(landed.xref_ends.begin(), landed.xref_ends.end());
  landed.xref_ends.erase(std::unique(landed.xref_ends.begin(), landed.xref_ends.end()),
                         landed.xref_ends.end());
  xref_ends_ = std::move(landed.xref_ends);
}

// What stands at `pos` goes on as objects: the end of the file, a cross-reference section, a
// trailer, or a header wherever it stands on its line, as far as `follow` asks
// (StreamSurroundings::Follow).
bool ObjectHeaderScan::Builder::objects_follow(std::size_t pos, StreamSurroundings::Follow follow) {
  using Follow = StreamSurroundings::Follow;
  if (pos >= data_.size()) return true;
  switch (data_[pos]) {
    case 'x':
      return keyword_at(data_, pos, "xref");
    case 't':
      return keyword_at(data_, pos, "trailer");
    case 's':
      return keyword_at(data_, pos, "startxref");
    default:
      if (data_[pos] < '0' || data_[pos] > '9') return false;
  }
  auto header = header_from(pos);
  if (header == found_.end() || header->start != pos) return false;
  if (follow == Follow::kAny) return true;
  // A value starts after it, not the next line of content ("99 0 obj\nBT ...").
  std::size_t walked = 0;
  const std::size_t value = white_.skip(data_, header->end, &walked);
  scan_.touched_ += walked;
  if (!value_starts_at(data_, value)) return false;
  const auto index = static_cast<std::size_t>(header - found_.begin());
  // And the object reads whole: a header shown in a string of the data ("(endstream endobj
  // 5 0 obj << >>) Tj") starts a value that the string's text goes on after.
  if (follow == Follow::kValue) return reads_whole(index);
  // Its object ends at its first "endobj" before the next header; the file goes on as objects
  // after it, or the next header follows.
  const std::size_t next = object_end(index);
  const std::vector<std::size_t>& endobjs = keywords_.endobjs;
  auto endobj = std::lower_bound(endobjs.begin(), endobjs.end(), header->end);
  if (endobj == endobjs.end() || *endobj >= next) return true;
  walked = 0;
  const std::size_t after = white_.skip(data_, *endobj + kObjectEnd.size(), &walked);
  scan_.touched_ += walked;
  return objects_follow(after, Follow::kAny);
}

// The file held in the data that start at `start` (`vouched`: held_file_header_at), when they
// hold one that ends.
std::optional<HeldFile> ObjectHeaderScan::Builder::held_end(std::size_t start, bool vouched) {
  const std::optional<std::size_t> header = held_file_header_at(data_, start, vouched);
  if (!header) return std::nullopt;
  // A file's objects come before any "endstream": a content stream that shows "%PDF-" first
  // holds none.
  find_keywords();
  const auto endstream =
      std::lower_bound(keywords_.endstreams.begin(), keywords_.endstreams.end(), *header);
  const auto object = header_from(*header);
  if (!vouched && (object == found_.end() || (endstream != keywords_.endstreams.end() &&
                                              object->start > *endstream))) {
    return std::nullopt;
  }
  find_held_files();
  std::optional<std::size_t> word = held_ends_.closing_word(*header);
  // A stream opened inside it that never closes (cut): its data end at the first "endstream"
  // outside its landed streams after which the file goes on as objects; with none (headers
  // nested without end, the last stream landing on the stream's "endstream"), at the first one.
  // A file cut after its cross-reference stream, its tail lost, or inside it (its /Length does
  // not land): that stream's end, where objects follow.
  if (!word) word = endstream_before_objects(xref_ends_, xref_before_objects_, *header, true);
  if (!word) {
    word = endstream_before_objects(held_ends_.free_endstreams(), free_before_objects_, *header);
  }
  if (!word) word = endstream_before_objects(keywords_.endstreams, before_objects_, *header);
  if (!word) return std::nullopt;
  return held_file_end(data_, start, *header, *word);
}

// The first of `endstreams` (ascending) at or after `pos` after which, its "endobj" (or what is
// left of it) between or not, the file goes on as objects (`header_only`: an object's header,
// not a section or a tail). Each keyword is asked once, from the last back, the first
// time; `memo` keeps the answers.
std::optional<std::size_t> ObjectHeaderScan::Builder::endstream_before_objects(
    const std::vector<std::size_t>& endstreams, std::vector<std::size_t>& memo, std::size_t pos,
    bool header_only) {
  if (memo.empty()) {
    memo.assign(endstreams.size() + 1, endstreams.size());
    for (std::size_t k = endstreams.size(); k-- > 0;) {
      const std::size_t from = endstreams[k] + file_keywords::kEndstream.size();
      const std::size_t after = past_endobj(data_, from);
      scan_.touched_ += after - from;
      const auto header = header_from(after);
      const bool ends = (!header_only || (header != found_.end() && header->start == after)) &&
                        objects_follow(after, StreamSurroundings::Follow::kValue);
      memo[k] = ends ? k : memo[k + 1];
    }
  }
  const auto k = static_cast<std::size_t>(
      std::lower_bound(endstreams.begin(), endstreams.end(), pos) - endstreams.begin());
  if (memo[k] == endstreams.size()) return std::nullopt;
  return endstreams[memo[k]];
}

// The file around a stream as the scan knows it.
class ObjectHeaderScan::Builder::Surroundings final : public StreamSurroundings {
 public:
  explicit Surroundings(Builder& scan) : scan_(scan) {}
  bool objects_at(std::size_t pos, Follow follow) override {
    return scan_.objects_follow(pos, follow);
  }
  bool header_between(std::size_t from, std::size_t to) override {
    auto it = scan_.header_from(from);
    return it != scan_.found_.end() && it->start < to;
  }
  // Its header begins a line, indented or after one word (where a writer puts "endobj", perhaps
  // damaged or glued to it); a stream's only at the very start of its line or after what is left
  // of "endobj" ("ab 4 0 obj<<>>stream" is data showing one).
  std::optional<std::size_t> whole_object_between(std::size_t from, std::size_t to) override {
    for (auto it = scan_.header_from(from); it != scan_.found_.end() && it->start < to; ++it) {
      const auto i = static_cast<std::size_t>(it - scan_.found_.begin());
      const std::optional<std::size_t> word = word_before(it->start);
      if (word && scan_.reads_whole(i) &&
          (!scan_.holds_stream(i) || scan_.begins_line(i) ||
           (*word < it->start && starts_with(scan_.data_, *word, "end")))) {
        return it->start;
      }
    }
    return std::nullopt;
  }

 private:
  // When only blanks, or one word and blanks, stand before `at` on its line: where that word
  // starts, `at` when there is none. Nothing otherwise.
  std::optional<std::size_t> word_before(std::size_t at) const {
    const std::span<const std::uint8_t> data = scan_.data_;
    const auto blanks_before = [&](std::size_t p) {
      while (p > 0 && is_blank_byte(data[p - 1]) && !is_line_end(data[p - 1])) --p;
      return p;
    };
    std::size_t p = blanks_before(at);
    if (scan_.begins_line_at(p)) return at;
    while (p > 0 && is_regular_byte(data[p - 1])) --p;
    if (!scan_.begins_line_at(blanks_before(p))) return std::nullopt;
    return p;
  }

  Builder& scan_;
};

// The end the rule finds in the region [from, limit).
std::optional<StreamEnd> ObjectHeaderScan::Builder::region_end(std::size_t from,
                                                               std::size_t limit) {
  const StreamEndKeywords keywords{between(keywords_.endstreams, from, limit),
                                   between(keywords_.endobjs, from, limit)};
  Surroundings around(*this);
  std::size_t walked = 0;
  std::optional<StreamEnd> end =
      end_by_keywords(data_, from, limit, keywords, around, white_, &walked);
  scan_.touched_ += walked;
  return end;
}

// The end of a stream whose own region held none, looking from the k-th opener on.
std::optional<StreamEnd> ObjectHeaderScan::Builder::end_after_opener(std::size_t k) {
  if (ends_after_opener_.empty()) {
    ends_after_opener_.resize(openers_.size());
    for (std::size_t j = openers_.size(); j-- > 0;) {
      const std::size_t from = openers_[j] + kStreamWord.size();
      const std::size_t limit = j + 1 < openers_.size() ? openers_[j + 1] : data_.size();
      ends_after_opener_[j] = region_end(from, limit);
      if (!ends_after_opener_[j] && j + 1 < openers_.size()) {
        ends_after_opener_[j] = ends_after_opener_[j + 1];
      }
    }
  }
  return ends_after_opener_[k];
}

std::optional<StreamEnd> ObjectHeaderScan::Builder::unlanded_end(std::size_t start) {
  find_keywords();
  const auto k = static_cast<std::size_t>(
      std::lower_bound(openers_.begin(), openers_.end(), start) - openers_.begin());
  const std::size_t limit = k < openers_.size() ? openers_[k] : data_.size();
  if (std::optional<StreamEnd> end = region_end(start, limit)) return end;
  if (k == openers_.size()) return std::nullopt;
  return end_after_opener(k);
}

}  // namespace kordune
