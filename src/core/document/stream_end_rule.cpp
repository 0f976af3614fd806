#include "core/document/stream_end_rule.h"

#include <algorithm>
#include <string_view>

#include "core/document/byte_search.h"
#include "core/document/stream_data.h"
#include "core/document/white_space_runs.h"
#include "core/document/xref_reader.h"
#include "core/parser/blank_bytes.h"

namespace kordune {
namespace {

// Named apart: unity batches join this file with others that name their keywords.
namespace end_rule {
constexpr std::string_view kEndstream = "endstream";
constexpr std::string_view kEndobj = "endobj";
constexpr std::string_view kFileStart = "%PDF-";
constexpr std::string_view kFileEnd = "%%EOF";
}  // namespace end_rule

// Whether the keyword that ends at `after` ends its line: only blanks that end no line stand
// between it and a line end (or the end of the file).
bool ends_line(std::span<const std::uint8_t> file, std::size_t after) {
  while (after < file.size() && is_blank_byte(file[after]) && !is_line_end(file[after])) ++after;
  return after == file.size() || is_line_end(file[after]);
}

}  // namespace

std::optional<StreamEnd> end_by_keywords(std::span<const std::uint8_t> file, std::size_t start,
                                         std::size_t limit, const StreamEndKeywords& keywords,
                                         StreamSurroundings& around, const WhiteSpaceRuns& white,
                                         std::size_t* walked) {
  const auto at_endstream = [&](std::size_t at) {
    return StreamEnd{data_end_before(file, start, at), at + end_rule::kEndstream.size()};
  };
  const auto objects_after = [&](std::size_t pos, bool whole) {
    return around.objects_at(white.skip(file, pos, walked), whole);
  };
  // 1. "endstream endobj" shown in a string, or on a line of the data, goes on with the data:
  // also a line "endstream endobj 99 0 obj" whose object goes on with more content.
  for (std::size_t at : keywords.endstreams) {
    std::size_t pos = white.skip(file, at + end_rule::kEndstream.size(), walked);
    if (keyword_at(file, pos, end_rule::kEndobj)) pos += end_rule::kEndobj.size();
    if (objects_after(pos, true)) return at_endstream(at);
  }
  std::optional<std::size_t> own_endobj;
  for (std::size_t at : keywords.endobjs) {
    if (objects_after(at + end_rule::kEndobj.size(), false)) {
      own_endobj = at;
      break;
    }
  }
  const auto at_endobj = [&] {
    return StreamEnd{before_endobj(file, start, *own_endobj), *own_endobj};
  };
  // 2. With no header between, that "endobj" is the stream's own, and what comes before it data.
  if (own_endobj && !around.header_between(start, *own_endobj)) return at_endobj();
  // 3. "endstream" on a line of its own, then a damaged "endobj" or a junk line.
  for (std::size_t at : keywords.endstreams) {
    if (own_endobj && at > *own_endobj) break;
    if (ends_line(file, at + end_rule::kEndstream.size())) return at_endstream(at);
  }
  // 4. The stream lost both keywords: the next object ends it.
  if (std::optional<std::size_t> whole =
          around.whole_object_between(start, own_endobj.value_or(limit))) {
    return StreamEnd{*whole, *whole};
  }
  if (own_endobj) return at_endobj();
  if (!keywords.endstreams.empty()) return at_endstream(keywords.endstreams.front());
  return std::nullopt;
}

std::size_t before_endobj(std::span<const std::uint8_t> file, std::size_t start,
                          std::size_t endobj) {
  const std::size_t end = data_end_before(file, start, endobj);
  std::size_t word = end;
  while (word > start && file[word - 1] >= 'a' && file[word - 1] <= 'z') --word;
  const bool line_start = word == start || is_line_end(file[word - 1]);
  if (!line_start || !starts_with(file.first(end), word, "ends")) return end;
  return data_end_before(file, start, word);
}

std::optional<std::size_t> held_file_header(std::span<const std::uint8_t> file,
                                            std::size_t start) {
  std::size_t at = skip_blanks(file, start);
  if (starts_with(file, at, end_rule::kFileStart)) return at;
  // A header on the data's second line: a word or a line a tool added before it.
  while (at < file.size() && at - start < kHeldFileHeaderWithin && !is_line_end(file[at])) ++at;
  if (at == file.size() || !is_line_end(file[at])) return std::nullopt;
  at = skip_blanks(file, at);
  if (starts_with(file, at, end_rule::kFileStart)) return at;
  return std::nullopt;
}

bool closes_held_file(std::span<const std::uint8_t> file, std::size_t at) {
  return starts_with(file, skip_blanks(file, at + end_rule::kFileEnd.size()), "end");
}

HeldFile held_file_end(std::span<const std::uint8_t> file, std::size_t start, std::size_t header,
                       std::size_t at) {
  const std::size_t word = skip_blanks(file, at + end_rule::kFileEnd.size());
  if (endstream_keyword_at(file, word)) {
    return {header, {data_end_before(file, start, word), word + end_rule::kEndstream.size()}};
  }
  return {header, {data_end_before(file, start, word), word}};
}

HeldFile held_file_without_end(std::span<const std::uint8_t> file, std::size_t start,
                               std::size_t header, std::size_t keyword) {
  const std::size_t resume =
      endstream_keyword_at(file, keyword) ? keyword + end_rule::kEndstream.size() : keyword;
  return {header, {data_end_before(file, start, keyword), resume}};
}

std::vector<bool> after_percent(std::span<const std::uint8_t> file, std::size_t begin,
                                const std::vector<std::size_t>& sorted) {
  std::vector<bool> flags(sorted.size());
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    // The walk back from one stops at the one before, whose answer holds for both.
    const std::size_t floor = k > 0 ? sorted[k - 1] : begin;
    std::size_t p = sorted[k];
    while (p > floor && !is_line_end(file[p - 1]) && file[p - 1] != '%') --p;
    flags[k] = p > floor ? file[p - 1] == '%' : k > 0 && flags[k - 1];
  }
  return flags;
}

KeywordPositions find_end_keywords(std::span<const std::uint8_t> file, std::size_t begin,
                                   std::size_t end) {
  KeywordPositions found;
  const std::span<const std::uint8_t> bytes = file.first(end);
  std::vector<std::size_t> endstreams;
  for (std::optional<std::size_t> hit = find_text(bytes, end_rule::kEndstream, begin); hit;
       hit = find_text(bytes, end_rule::kEndstream, *hit + end_rule::kEndstream.size())) {
    if (endstream_keyword_at(bytes, *hit)) endstreams.push_back(*hit);
  }
  const std::vector<bool> in_comment = after_percent(bytes, begin, endstreams);
  for (std::size_t k = 0; k < endstreams.size(); ++k) {
    if (!in_comment[k]) found.endstreams.push_back(endstreams[k]);
  }
  for (std::optional<std::size_t> hit = find_keyword(bytes, end_rule::kEndobj, begin); hit;
       hit = find_keyword(bytes, end_rule::kEndobj, *hit + end_rule::kEndobj.size())) {
    found.endobjs.push_back(*hit);
  }
  for (std::optional<std::size_t> hit = find_text(bytes, end_rule::kFileEnd, begin); hit;
       hit = find_text(bytes, end_rule::kFileEnd, *hit + end_rule::kFileEnd.size())) {
    found.file_ends.push_back(*hit);
  }
  return found;
}

}  // namespace kordune
