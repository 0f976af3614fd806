#include "core/document/stream_data.h"

#include <cstring>
#include <string_view>

#include "core/document/byte_search.h"
#include "core/document/document_base.h"
#include "core/document/held_file_ends.h"
#include "core/document/landed_streams.h"
#include "core/document/object_header_scan.h"
#include "core/document/stream_end_rule.h"
#include "core/document/white_space_runs.h"
#include "core/model/object.h"
#include "core/parser/blank_bytes.h"

namespace kordune {
namespace {

constexpr std::string_view kStream = "stream";
constexpr std::string_view kEndstream = "endstream";
constexpr std::string_view kEndobj = "endobj";

bool has_at(std::span<const std::uint8_t> bytes, std::size_t pos, std::string_view text) {
  return pos <= bytes.size() && bytes.size() - pos >= text.size() &&
         std::memcmp(bytes.data() + pos, text.data(), text.size()) == 0;
}

// The position of the last keyword `word` within `bytes`, or nothing.
std::optional<std::size_t> find_last(std::span<const std::uint8_t> bytes, std::string_view word) {
  std::optional<std::size_t> last;
  for (std::optional<std::size_t> hit = find_keyword(bytes, word); hit;
       hit = find_keyword(bytes, word, *hit + word.size())) {
    last = hit;
  }
  return last;
}

// Whether the data may end at `pos`: the bytes end there, or "endobj" or a damaged "endstream"
// (a word starting "ends": "endst", "endstrem") starts there, or what is left of the two words
// cut short ("en", "endo") and nothing after it but blanks.
bool ends_data(std::span<const std::uint8_t> bytes, std::size_t pos) {
  if (pos >= bytes.size() || keyword_at(bytes, pos, kEndobj) || has_at(bytes, pos, "ends")) {
    return true;
  }
  std::size_t word = pos;
  while (word < bytes.size() && bytes[word] >= 'a' && bytes[word] <= 'z') ++word;
  const std::string_view left(reinterpret_cast<const char*>(bytes.data()) + pos, word - pos);
  return !left.empty() && (kEndstream.starts_with(left) || kEndobj.starts_with(left)) &&
         skip_white_space(bytes, word) >= bytes.size();
}

// An object's bytes, read at its offset: the next object bounds them, and they hold no header
// of the file.
class ObjectBytes final : public StreamSurroundings {
 public:
  ObjectBytes(std::span<const std::uint8_t> file, std::size_t end) : file_(file), end_(end) {}
  bool objects_at(std::size_t pos, Follow) override {
    return pos >= end_ || keyword_at(file_, pos, "xref") || keyword_at(file_, pos, "trailer") ||
           keyword_at(file_, pos, "startxref");
  }
  bool header_between(std::size_t, std::size_t) override { return false; }
  std::optional<std::size_t> whole_object_between(std::size_t, std::size_t) override {
    return std::nullopt;
  }

 private:
  std::span<const std::uint8_t> file_;
  std::size_t end_;
};

}  // namespace

std::optional<std::size_t> stream_data_start(std::span<const std::uint8_t> rest) {
  std::size_t pos = skip_white_space(rest, 0);
  // After a dictionary the word opens the data whatever follows it: writers glue data to it.
  if (!has_at(rest, pos, kStream)) return std::nullopt;
  pos += kStream.size();
  // Blanks a writer left before the line end belong to the keyword's line.
  std::size_t eol = pos;
  while (eol < rest.size() && is_blank_byte(rest[eol]) && !is_line_end(rest[eol])) ++eol;
  if (eol == rest.size() || !is_line_end(rest[eol])) return pos;
  if (rest[eol] == '\r') ++eol;
  if (eol < rest.size() && rest[eol] == '\n') ++eol;
  return eol;
}

std::optional<std::size_t> lost_stream_keyword(const Dict& dict,
                                               std::span<const std::uint8_t> rest) {
  if (dict.get("Length") == nullptr) return std::nullopt;
  // The catalog and the page tree's nodes hold no data, and are found as dictionaries.
  if (const PDFObject* type = dict.get("Type")) {
    for (std::string_view node : {"Catalog", "Pages", "Page"}) {
      if (type->is_name(node)) return std::nullopt;
    }
  }
  // The dictionary's line: nothing more, or one word (what is left of "stream").
  std::size_t pos = 0;
  while (pos < rest.size() && is_blank_byte(rest[pos]) && !is_line_end(rest[pos])) ++pos;
  const std::size_t word = pos;
  while (pos < rest.size() && is_regular_byte(rest[pos])) ++pos;
  if (pos > word && (keyword_at(rest, word, kEndobj) || has_at(rest, word, kEndstream))) {
    return std::nullopt;
  }
  while (pos < rest.size() && is_blank_byte(rest[pos]) && !is_line_end(rest[pos])) ++pos;
  if (pos == rest.size() || !is_line_end(rest[pos])) return std::nullopt;
  if (rest[pos] == '\r') ++pos;
  if (pos < rest.size() && rest[pos] == '\n') ++pos;
  // The data's own "endstream" comes before any "endobj", and no stream opens before it: it
  // would be another object's, whose header a damage took.
  const KeywordPositions keywords = find_end_keywords(rest, pos, rest.size());
  if (keywords.endstreams.empty() ||
      (!keywords.endobjs.empty() && keywords.endobjs.front() < keywords.endstreams.front())) {
    return std::nullopt;
  }
  const std::span<const std::uint8_t> data = rest.first(keywords.endstreams.front());
  for (std::optional<std::size_t> at = find_text(data, kStream, pos); at;
       at = find_text(data, kStream, *at + kStream.size())) {
    if (opens_stream(data, *at)) return std::nullopt;
  }
  return pos;
}

std::optional<std::size_t> endstream_after(std::span<const std::uint8_t> file, std::size_t start,
                                           std::size_t length, std::size_t end,
                                           const WhiteSpaceRuns& white, std::size_t* walked) {
  end = std::min(end, file.size());
  if (start > end || length > end - start) return std::nullopt;
  // The line end before the keyword, and whatever blanks a writer put there. A "%" is data: a
  // length that stops on one is wrong, whatever follows.
  // A length that lands on the word is right whatever follows it ("endstreamendobj").
  const std::size_t pos = white.skip_blanks(file, start + length, walked);
  if (!has_at(file.first(end), pos, kEndstream)) return std::nullopt;
  return pos;
}

std::size_t data_end_before(std::span<const std::uint8_t> bytes, std::size_t begin,
                            std::size_t keyword) {
  // The marker belongs to the keyword; binary data may end in blanks of their own.
  if (keyword - begin >= 2 && bytes[keyword - 2] == '\r' && bytes[keyword - 1] == '\n') {
    return keyword - 2;
  }
  if (keyword - begin >= 1 && (bytes[keyword - 1] == '\n' || bytes[keyword - 1] == '\r')) {
    return keyword - 1;
  }
  return keyword;
}

std::optional<std::size_t> own_endstream(std::span<const std::uint8_t> bytes) {
  // Where the last walk over white space stopped short of the end: a walk from before it stops
  // there or sooner, so it is not walked again.
  std::size_t stopped = 0;
  for (std::size_t from = 0;;) {
    std::optional<std::size_t> at = find_text(bytes, kEndstream, from);
    if (!at) return std::nullopt;
    from = *at + kEndstream.size();
    if (!endstream_keyword_at(bytes, *at)) continue;
    std::size_t after = skip_blanks(bytes, from);
    if (keyword_at(bytes, after, kEndobj)) after += kEndobj.size();
    if (after < stopped) continue;
    stopped = skip_white_space(bytes, after);
    if (stopped == bytes.size() || keyword_at(bytes, stopped, "trailer") ||
        keyword_at(bytes, stopped, "xref") || keyword_at(bytes, stopped, "startxref")) {
      return data_end_before(bytes, 0, *at);
    }
  }
}

std::optional<std::size_t> find_endstream(std::span<const std::uint8_t> bytes) {
  if (std::optional<std::size_t> own = own_endstream(bytes)) return own;
  for (std::optional<std::size_t> at = find_text(bytes, kEndstream); at;
       at = find_text(bytes, kEndstream, *at + kEndstream.size())) {
    if (endstream_keyword_at(bytes, *at)) return data_end_before(bytes, 0, *at);
  }
  return std::nullopt;
}

std::optional<HeldFile> held_file_within(std::span<const std::uint8_t> file, std::size_t start,
                                         std::size_t end, bool vouched) {
  end = std::min(end, file.size());
  if (start >= end) return std::nullopt;
  const std::optional<std::size_t> header = held_file_header_at(file, start, vouched);
  if (!header || *header >= end) return std::nullopt;
  const std::span<const std::uint8_t> bytes = file.first(end);
  // A file's objects come before any "endstream": a content stream that shows "%PDF-" first
  // holds none.
  const KeywordPositions keywords = find_end_keywords(bytes, *header, end);
  const std::size_t endstream =
      keywords.endstreams.empty() ? end : keywords.endstreams.front();
  bool object_first = vouched;
  if (!object_first) {
    scan_object_headers(bytes.first(endstream).subspan(*header),
                        [&](const ObjectHeaderMatch&) { object_first = true; });
  }
  if (!object_first) return std::nullopt;
  // The keywords of the streams inside it, and its tails, as the scan of a whole file takes them.
  std::vector<std::size_t> openers;
  for (std::optional<std::size_t> at = find_text(bytes, kStream, *header + 1); at;
       at = find_text(bytes, kStream, *at + kStream.size())) {
    if (opens_stream(bytes, *at)) openers.push_back(*at);
  }
  const std::vector<std::size_t> tails = find_tails(file, *header, end);
  std::vector<HeldFileTail> closing;
  for (std::size_t k = 0; k < tails.size(); ++k) {
    const std::size_t next = k + 1 < tails.size() ? tails[k + 1] : end;
    if (std::optional<std::size_t> word = held_file_closing(bytes, tails[k], next)) {
      closing.push_back({tails[k], *word});
    }
  }
  std::vector<std::size_t> headers = find_pdf_headers(bytes.subspan(*header));
  for (std::size_t& at : headers) at += *header;
  std::vector<ObjectHeader> objects;
  scan_object_headers(bytes.subspan(*header), [&](const ObjectHeaderMatch& m) {
    const auto objid = parse_decimal(m.number, UINT32_MAX);
    if (objid) {
      objects.push_back({*header + m.start, *header + m.end, static_cast<std::uint32_t>(*objid), 0});
    }
  });
  const WhiteSpaceRuns white;
  const LandedStreams landed = find_landed_streams(bytes, openers, objects, white);
  std::vector<std::size_t> starts;
  starts.reserve(objects.size());
  for (const ObjectHeader& object : objects) starts.push_back(object.start);
  const HeldFileEnds ends(
      {openers, keywords.endstreams, starts, keywords.endobjs, landed.landed, headers, closing});
  std::optional<std::size_t> word = ends.closing_word(*header);
  // Cut after its cross-reference stream, its tail lost: the end of that stream, where the
  // object's end follows. A stream opened inside it that never closes: the first "endstream"
  // outside the landed streams that the object's end follows, its "endobj" between or not; else
  // the first one.
  const auto before_objects = [&](const std::vector<std::size_t>& endstreams, bool header_only) {
    for (std::size_t at : endstreams) {
      const std::size_t after = past_endobj(bytes, at + kEndstream.size());
      if (after >= end || (!header_only && (keyword_at(bytes, after, "xref") ||
                                            keyword_at(bytes, after, "trailer") ||
                                            keyword_at(bytes, after, "startxref")))) {
        return std::optional<std::size_t>(at);
      }
    }
    return std::optional<std::size_t>();
  };
  if (!word) word = before_objects(landed.xref_ends, true);
  if (!word) word = before_objects(ends.free_endstreams(), false);
  if (!word) word = before_objects(keywords.endstreams, false);
  if (!word) return std::nullopt;
  return held_file_end(file, start, *header, *word);
}

std::size_t stream_data_size(std::span<const std::uint8_t> file, std::size_t start, std::size_t end,
                             std::optional<std::size_t> length, const WhiteSpaceRuns& white,
                             bool* settled, bool vouched) {
  end = std::min(end, file.size());
  bool decided = false;
  const auto done = [&](std::size_t size) {
    if (settled != nullptr) *settled = decided;
    return size;
  };
  if (start >= end) return done(0);
  // A declared length is believed when "endstream" follows it, whatever the data hold: one too
  // short would cut the data, one too long would swallow the keyword and what comes after.
  // Checking costs a few bytes; the search happens only for streams whose length is missing or
  // wrong.
  if (length && endstream_follows(file, start, *length, end, white)) {
    decided = true;
    return done(*length);
  }
  const std::optional<HeldFile> held = held_file_within(file, start, end, vouched);
  // Whether the length was refused by bytes before `end`, not for lack of them.
  decided = !length ||
            (*length <= end - start &&
             skip_blanks(file.first(end), start + *length) + kEndstream.size() <= end);
  if (held) return done(held->end.data_end - start);
  const KeywordPositions keywords = find_end_keywords(file, start, end);
  ObjectBytes around(file, end);
  if (std::optional<StreamEnd> found = end_by_keywords(
          file, start, end, {keywords.endstreams, keywords.endobjs}, around, white)) {
    return done(found->data_end - start);
  }
  // Neither keyword: a length that fits stands when the object's end or what is left of its
  // "endstream" follows it; else the data run to the last "endobj", or to the object's end.
  decided = false;
  const std::span<const std::uint8_t> object = file.subspan(start, end - start);
  const std::optional<std::size_t> endobj = find_last(object, kEndobj);
  if (length && *length <= object.size() &&
      ends_data(object, skip_white_space(object, *length))) {
    return done(*length);
  }
  if (endobj) return done(before_endobj(object, 0, *endobj));
  return done(object.size());
}

}  // namespace kordune
