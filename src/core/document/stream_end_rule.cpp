#include "core/document/stream_end_rule.h"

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
                                         const StreamEndKeywords& keywords,
                                         const ObjectsAt& objects_at, const WhiteSpaceRuns& white,
                                         std::size_t* walked) {
  const auto at_endstream = [&](std::size_t at) {
    return StreamEnd{data_end_before(file, start, at), at + end_rule::kEndstream.size()};
  };
  // What goes on as objects after a keyword, or (for "endobj") a line end: "endstream endobj"
  // shown in a string goes on with the string.
  const auto objects_after = [&](std::size_t pos, bool line_end_too) {
    if (line_end_too && ends_line(file, pos)) return true;
    return objects_at(white.skip(file, pos, walked));
  };
  for (std::size_t at : keywords.endstreams) {
    const std::size_t pos = white.skip(file, at + end_rule::kEndstream.size(), walked);
    if (keyword_at(file, pos, end_rule::kEndobj)
            ? objects_after(pos + end_rule::kEndobj.size(), true)
            : objects_at(pos)) {
      return at_endstream(at);
    }
  }
  std::optional<std::size_t> own_endobj;
  for (std::size_t at : keywords.endobjs) {
    if (objects_after(at + end_rule::kEndobj.size(), false)) {
      own_endobj = at;
      break;
    }
  }
  for (std::size_t at : keywords.endstreams) {
    if (own_endobj && at > *own_endobj) break;
    if (ends_line(file, at + end_rule::kEndstream.size())) return at_endstream(at);
  }
  if (own_endobj) return StreamEnd{data_end_before(file, start, *own_endobj), *own_endobj};
  if (!keywords.endstreams.empty()) return at_endstream(keywords.endstreams.front());
  return std::nullopt;
}

bool holds_file(std::span<const std::uint8_t> file, std::size_t start) {
  return starts_with(file, skip_blanks(file, start), end_rule::kFileStart);
}

bool closes_held_file(std::span<const std::uint8_t> file, std::size_t at) {
  return starts_with(file, skip_blanks(file, at + end_rule::kFileEnd.size()), "end");
}

StreamEnd held_file_end(std::span<const std::uint8_t> file, std::size_t start, std::size_t at) {
  const std::size_t word = skip_blanks(file, at + end_rule::kFileEnd.size());
  if (endstream_keyword_at(file, word)) {
    return StreamEnd{data_end_before(file, start, word), word + end_rule::kEndstream.size()};
  }
  return StreamEnd{data_end_before(file, start, word), word};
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
