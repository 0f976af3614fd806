// Where the keywords that end streams stand: outside comments and strings, and the tails of held
// files (stream_end_rule.h).
#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "core/document/byte_search.h"
#include "core/document/file_keywords.h"
#include "core/document/stream_end_rule.h"
#include "core/parser/blank_bytes.h"

namespace kordune {

std::vector<std::size_t> outside_comments(std::span<const std::uint8_t> file, std::size_t begin,
                                          std::vector<std::size_t> keywords) {
  std::size_t kept = 0;
  bool in_comment = false;  // the answer for the one before
  std::size_t floor = begin;
  for (std::size_t k = 0; k < keywords.size(); ++k) {
    // The walk back from one stops at the one before, whose answer holds for both when only
    // text stands between them.
    const std::size_t at = keywords[k];
    std::size_t p = at;
    bool text = true;
    bool found = false;
    while (p > floor && text && !is_line_end(file[p - 1])) {
      const std::uint8_t c = file[--p];
      if (c == '%' && (p == 0 || is_line_end(file[p - 1]) || is_blank_byte(file[p - 1]) ||
                       is_delimiter_byte(file[p - 1]))) {
        found = true;
        break;
      }
      text = (c >= 0x20 && c < 0x7f) || c == '\t';
    }
    in_comment = found || (p == floor && text && k > 0 && in_comment);
    if (!in_comment) keywords[kept++] = at;
    floor = at;
  }
  keywords.resize(kept);
  return keywords;
}

std::vector<std::size_t> outside_strings(std::span<const std::uint8_t> file, std::size_t begin,
                                         std::vector<std::size_t> keywords) {
  std::size_t kept = 0;
  std::size_t walked = begin;  // the line was read up to here
  std::size_t depth = 0;       // the strings open there
  bool escaped = false;
  bool text = true;  // only text stands between the line's start and there
  std::size_t string_until = 0;  // keywords before it are in a string a line end split
  bool carried = false;          // the line's first bytes go on with such a string
  // Reads the text from `walked` up to `to` (or to the line's end, when `to_line_end`), and
  // where it closes the strings open: nothing when it does not.
  const auto walk = [&](std::size_t to, bool to_line_end) -> std::optional<std::size_t> {
    for (; walked < to && text && !(to_line_end && is_line_end(file[walked])); ++walked) {
      const std::uint8_t c = file[walked];
      text = (c >= 0x20 && c < 0x7f) || c == '\t';
      if (escaped) {
        escaped = false;
      } else if (depth > 0 && c == '\\') {
        escaped = true;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && depth > 0 && --depth == 0) {
        ++walked;
        return walked - 1;
      }
    }
    return std::nullopt;
  };
  for (std::size_t at : keywords) {
    // A line end since the last keyword starts the walk again at the line's start.
    std::size_t line = walked;
    for (int c : {'\n', '\r'}) {
      if (const void* end = memrchr(file.data() + line, c, at - line); end != nullptr) {
        line = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - file.data()) + 1;
      }
    }
    if (line > walked) {
      // A string that the line before left open goes on here when this line closes it ("(\n
      // endobj 5 0 obj << >>) Tj"): the keywords before its ")" are in it. The line before is
      // read to its end, from its start when no keyword stood on it.
      const std::size_t before =
          line - (line >= 2 && file[line - 2] == '\r' && file[line - 1] == '\n' ? 2 : 1);
      std::size_t previous = std::min(walked, before);
      for (int c : {'\n', '\r'}) {
        if (const void* end = memrchr(file.data() + previous, c, before - previous); end != nullptr) {
          previous = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - file.data()) + 1;
        }
      }
      if (previous > walked) {
        walked = previous;
        depth = 0;
        escaped = false;
        text = true;
        carried = false;
      }
      std::size_t open = 0;
      if (!carried) {
        while (walk(before, true)) {
        }
        if (text && depth > 0 && walked == before) open = depth;
      }
      walked = line;
      depth = open;
      escaped = false;
      text = true;
      string_until = 0;
      carried = false;
      if (open > 0) {
        const std::size_t from = walked;
        if (std::optional<std::size_t> close = walk(file.size(), true)) {
          string_until = *close;
          carried = true;
        } else {
          walked = from;  // the line does not close it: read again as a line of its own
          depth = 0;
          escaped = false;
          text = true;
        }
      }
    }
    if (at < string_until) continue;
    while (walked < at && walk(at, false)) {
    }
    walked = std::max(walked, at);
    if (!(text && depth > 0)) keywords[kept++] = at;
  }
  keywords.resize(kept);
  return keywords;
}

std::vector<std::size_t> outside_text(std::span<const std::uint8_t> file, std::size_t begin,
                                      std::vector<std::size_t> keywords) {
  return outside_strings(file, begin, outside_comments(file, begin, std::move(keywords)));
}

KeywordPositions find_end_keywords(std::span<const std::uint8_t> file, std::size_t begin,
                                   std::size_t end) {
  KeywordPositions found;
  const std::span<const std::uint8_t> bytes = file.first(end);
  for (std::optional<std::size_t> hit = find_text(bytes, file_keywords::kEndstream, begin); hit;
       hit = find_text(bytes, file_keywords::kEndstream, *hit + file_keywords::kEndstream.size())) {
    if (endstream_keyword_at(bytes, *hit)) found.endstreams.push_back(*hit);
  }
  found.endstreams = outside_text(bytes, begin, std::move(found.endstreams));
  for (std::optional<std::size_t> hit = find_keyword(bytes, file_keywords::kEndobj, begin); hit;
       hit = find_keyword(bytes, file_keywords::kEndobj, *hit + file_keywords::kEndobj.size())) {
    found.endobjs.push_back(*hit);
  }
  found.endobjs = outside_text(bytes, begin, std::move(found.endobjs));
  return found;
}

std::vector<std::size_t> find_tails(std::span<const std::uint8_t> file, std::size_t begin,
                                    std::size_t end) {
  const std::span<const std::uint8_t> bytes = file.first(end);
  std::vector<std::size_t> tails;
  for (std::string_view tail : {file_keywords::kStartxref, file_keywords::kTrailer}) {
    for (std::optional<std::size_t> hit = find_keyword(bytes, tail, begin); hit;
         hit = find_keyword(bytes, tail, *hit + tail.size())) {
      tails.push_back(*hit);
    }
  }
  for (std::optional<std::size_t> hit = find_text(bytes, file_keywords::kFileEnd, begin); hit;
       hit = find_text(bytes, file_keywords::kFileEnd, *hit + file_keywords::kFileEnd.size())) {
    tails.push_back(*hit);
  }
  std::sort(tails.begin(), tails.end());
  return tails;
}

}  // namespace kordune
