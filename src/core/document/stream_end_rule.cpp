#include "core/document/stream_end_rule.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/document/byte_search.h"
#include "core/document/file_keywords.h"
#include "core/document/stream_data.h"
#include "core/document/white_space_runs.h"
#include "core/document/xref_reader.h"
#include "core/model/object.h"
#include "core/parser/blank_bytes.h"

namespace kordune {
namespace {

// Whether the keyword that ends at `after` ends its line: only blanks that end no line stand
// between it and a line end (or the end of the file).
bool ends_line(std::span<const std::uint8_t> file, std::size_t after) {
  while (after < file.size() && is_blank_byte(file[after]) && !is_line_end(file[after])) ++after;
  return after == file.size() || is_line_end(file[after]);
}

// Where the dictionary that starts at `pos` (after blanks) ends, its "<<" and ">>" paired, within
// `span`; nothing when it does not close there.
std::optional<std::size_t> dictionary_end(std::span<const std::uint8_t> span, std::size_t pos) {
  pos = skip_blanks(span, pos);
  if (!starts_with(span, pos, "<<")) return std::nullopt;
  std::size_t depth = 0;
  while (pos + 1 < span.size()) {
    if (span[pos] == '<' && span[pos + 1] == '<') {
      ++depth;
      pos += 2;
    } else if (span[pos] == '>' && span[pos + 1] == '>') {
      pos += 2;
      if (--depth == 0) return pos;
    } else {
      ++pos;
    }
  }
  return std::nullopt;
}

// Whether the tail keyword at `at` stands where a file puts one, after what it follows there: a
// trailer dictionary's ">>", "trailer" (its dictionary lost), an object's "endobj" or
// "endstream", or a cross-reference table's last entry ("n" or "f"). Shown in a page's text, it
// follows other words.
bool stands_as_tail(std::span<const std::uint8_t> file, std::size_t at) {
  std::size_t p = at;
  while (p > 0 && is_blank_byte(file[p - 1])) --p;
  // A keyword may be glued to the one before it ("endstreamendobj"); an entry's letter stands
  // alone.
  const auto ends_with = [&](std::string_view word, bool alone) {
    return p >= word.size() && starts_with(file, p - word.size(), word) &&
           (!alone || p == word.size() || !is_regular_byte(file[p - word.size() - 1]));
  };
  if (starts_with(file, at, file_keywords::kFileEnd)) {
    // A "%%EOF" counts alone only after a number: a startxref value whose keyword was lost.
    return p > 0 && file[p - 1] >= '0' && file[p - 1] <= '9';
  }
  return ends_with(">>", false) || ends_with("trailer", false) || ends_with("endobj", false) ||
         ends_with("endstream", false) || ends_with("n", true) || ends_with("f", true);
}

// Whether an object header ("12 0 obj") starts at `at`.
bool object_header_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  const auto digits = [&](std::size_t p) -> std::optional<std::size_t> {
    const std::size_t from = p;
    while (p < bytes.size() && bytes[p] >= '0' && bytes[p] <= '9') ++p;
    if (p == from || p == bytes.size() || !is_blank_byte(bytes[p])) return std::nullopt;
    return skip_blanks(bytes, p);
  };
  const std::optional<std::size_t> generation = digits(at);
  const std::optional<std::size_t> keyword = generation ? digits(*generation) : std::nullopt;
  return keyword && keyword_at(bytes, *keyword, "obj");
}

// Whether the line at `at` of `bytes` shows the keyword "obj": a file's first object.
bool first_object_line(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::size_t end = at;
  while (end < bytes.size() && !is_line_end(bytes[end])) ++end;
  const std::span<const std::uint8_t> line = bytes.first(end);
  for (std::optional<std::size_t> hit = find_keyword(line, "obj", at); hit;
       hit = find_keyword(line, "obj", *hit + 3)) {
    if (*hit == at || !is_regular_byte(line[*hit - 1])) return true;
  }
  return false;
}

}  // namespace

std::optional<StreamEnd> end_by_keywords(std::span<const std::uint8_t> file, std::size_t start,
                                         std::size_t limit, const StreamEndKeywords& keywords,
                                         StreamSurroundings& around, const WhiteSpaceRuns& white,
                                         std::size_t* walked) {
  const auto at_endstream = [&](std::size_t at) {
    return StreamEnd{data_end_before(file, start, at), at + file_keywords::kEndstream.size()};
  };
  using Follow = StreamSurroundings::Follow;
  const auto objects_after = [&](std::size_t pos, Follow follow) {
    return around.objects_at(white.skip(file, pos, walked), follow);
  };
  std::optional<std::size_t> first_endobj;
  for (std::size_t at : keywords.endobjs) {
    if (objects_after(at + file_keywords::kEndobj.size(), Follow::kAny)) {
      first_endobj = at;
      break;
    }
  }
  // With no header between the data and it, that "endobj" is the stream's own: what comes
  // before it is the stream's. Asked only once a keyword past it needs the answer.
  std::optional<bool> own_found;
  const auto own = [&] {
    if (!own_found) {
      own_found = first_endobj && !around.header_between(start, *first_endobj) &&
                  objects_after(*first_endobj + file_keywords::kEndobj.size(), Follow::kTwice);
    }
    return *own_found;
  };
  const auto at_endobj = [&] {
    return StreamEnd{before_endobj(file, start, *first_endobj), *first_endobj};
  };
  // 1. "endstream endobj" shown in a string, or on a line of the data, goes on with the data:
  // also a line "endstream endobj 99 0 obj" that more content follows. The candidates stop at
  // the stream's own "endobj", if any.
  for (std::size_t at : keywords.endstreams) {
    if (first_endobj && at > *first_endobj && own()) break;
    std::size_t pos = white.skip(file, at + file_keywords::kEndstream.size(), walked);
    // Its "endobj" may be glued to what follows it, a line end lost between them.
    if (starts_with(file, pos, file_keywords::kEndobj)) pos += file_keywords::kEndobj.size();
    if (objects_after(pos, Follow::kValue)) return at_endstream(at);
  }
  // 2. The stream lost its "endstream" before its own "endobj".
  if (own()) return at_endobj();
  // 3. "endstream" on a line of its own, then a damaged "endobj" or a junk line.
  for (std::size_t at : keywords.endstreams) {
    if (first_endobj && at > *first_endobj) break;
    if (ends_line(file, at + file_keywords::kEndstream.size())) return at_endstream(at);
  }
  // 4. The stream lost both keywords: the next object ends it.
  if (std::optional<std::size_t> whole =
          around.whole_object_between(start, first_endobj.value_or(limit))) {
    return StreamEnd{*whole, *whole};
  }
  if (first_endobj) return at_endobj();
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

std::size_t past_endobj(std::span<const std::uint8_t> file, std::size_t pos) {
  pos = skip_white_space(file, pos);
  // "endobj", or "endobj" glued to the next header (the line end between them lost).
  const std::size_t after = pos + file_keywords::kEndobj.size();
  if (keyword_at(file, pos, file_keywords::kEndobj) ||
      (starts_with(file, pos, file_keywords::kEndobj) && object_header_at(file, after))) {
    return skip_white_space(file, after);
  }
  std::size_t word = pos;
  while (word < file.size() && word - pos < file_keywords::kEndobj.size() && file[word] >= 'a' &&
         file[word] <= 'z') {
    ++word;
  }
  const bool left = word > pos && file[pos] == 'e' && (word == file.size() || is_line_end(file[word]));
  return left ? skip_white_space(file, word) : pos;
}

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
  return (begins_line || crossed_line_end) && keyword_at(data, at, "stream");
}

bool names_pdf_file(const Dict& dict) {
  if (dict.contains("Filter")) return false;
  const PDFObject* subtype = dict.get("Subtype");
  const std::string* name = subtype != nullptr ? subtype->name_if() : nullptr;
  return name != nullptr && *name == "application/pdf";
}

std::optional<std::size_t> held_file_header_at(std::span<const std::uint8_t> file,
                                               std::size_t start, bool vouched) {
  // The file's header line ("%PDF-", or what a damage left of it: a comment), after a UTF-8
  // byte-order mark that an editor wrote before it, and the file's first object on the line
  // after it, comments between (its header, perhaps damaged, shows "obj"): content that shows
  // "%PDF-1.4" on its first line goes on with content.
  const auto header_at = [&](std::size_t at) -> std::optional<std::size_t> {
    if (starts_with(file, at, "\xEF\xBB\xBF")) at += 3;
    if (at >= file.size() || file[at] != '%') return std::nullopt;
    if ((vouched && starts_with(file, at, file_keywords::kFileStart)) ||
        first_object_line(file.first(std::min(file.size(), at + kHeldFileHeaderWithin)),
                          skip_white_space(file, at))) {
      return at;
    }
    return std::nullopt;
  };
  const std::size_t first = skip_blanks(file, start);
  if (std::optional<std::size_t> header = header_at(first)) return header;
  if (vouched) return first;
  // A header on the data's second line, after one word a damage put before it (a first line of
  // content, with blanks in it, is the data's own).
  std::size_t at = first;
  while (at < file.size() && at - start < kHeldFileHeaderWithin && is_regular_byte(file[at])) ++at;
  if (at < file.size() && is_line_end(file[at])) {
    if (std::optional<std::size_t> header = header_at(skip_blanks(file, at))) return header;
  }
  // A message's header lines ("Content-Type: application/pdf"), then the file.
  at = first;
  bool named = false;
  while (at < file.size() && at - start < kHeldFileHeaderWithin) {
    std::size_t name = at;
    while (name < file.size() && (std::isalnum(file[name]) != 0 || file[name] == '-')) ++name;
    if (name == at || name == file.size() || file[name] != ':') break;
    named = true;
    while (at < file.size() && at - start < kHeldFileHeaderWithin && !is_line_end(file[at])) ++at;
    at = skip_blanks(file, at);
  }
  if (named) return header_at(at);
  return std::nullopt;
}

std::optional<std::size_t> held_file_closing(std::span<const std::uint8_t> file, std::size_t at,
                                             std::size_t next) {
  const std::span<const std::uint8_t> span = file.first(next);
  // Where the word starting "end" stands after `pos` and the blanks after it, or nothing.
  // Or what a damage left of "endstream" (a few letters and spaces on a line of their own),
  // where "endobj" begins the next line.
  // Two such lines at most, what is left of "endstream" and of "endobj", before the next
  // object's header (or the file's table, or its end) when the first starts with "e".
  const auto end_word = [&](std::size_t pos) -> std::optional<std::size_t> {
    pos = skip_blanks(file, pos);
    if (starts_with(file, pos, "end")) return pos;
    std::size_t next = pos;
    for (int line = 0; line < 2; ++line) {
      std::size_t left = next;
      while (left < file.size() && left - next < file_keywords::kEndstream.size() + 2 &&
             ((file[left] >= 'a' && file[left] <= 'z') || file[left] == ' ')) {
        ++left;
      }
      if (left == next || left == file.size() || !is_line_end(file[left])) return std::nullopt;
      next = skip_blanks(file, left);
      const bool objects = object_header_at(file, next) || keyword_at(file, next, "xref") ||
                           keyword_at(file, next, "trailer") || next == file.size();
      if (keyword_at(file, next, file_keywords::kEndobj) || (file[pos] == 'e' && objects)) {
        return pos;
      }
    }
    return std::nullopt;
  };
  if (!stands_as_tail(file, at)) return std::nullopt;
  if (starts_with(file, at, file_keywords::kFileEnd)) {
    // What is left of a tail whose "startxref" a damage took: its value, then "%%EOF".
    return end_word(at + file_keywords::kFileEnd.size());
  }
  if (starts_with(file, at, file_keywords::kStartxref)) {
    // Its value on a line of its own, as writers put it ("startxref 0" shown in data is none),
    // then "%%EOF" or what is left of it, as comments are skipped.
    const std::size_t value = skip_blanks(file, at + file_keywords::kStartxref.size());
    std::size_t pos = value;
    while (pos < file.size() && file[pos] >= '0' && file[pos] <= '9') ++pos;
    const bool own_line = pos > value && is_line_end(file[value - 1]) &&
                          (pos == file.size() || is_line_end(file[pos]));
    // Objects after the "%%EOF" are an update's: the file goes on.
    if (own_line) {
      if (std::optional<std::size_t> word = end_word(skip_white_space(file, pos))) return word;
    }
  } else if (std::optional<std::size_t> dict_end =
                 dictionary_end(span, at + file_keywords::kTrailer.size())) {
    // A file that lost its "startxref" too: its trailer dictionary, then the word.
    if (std::optional<std::size_t> word = end_word(*dict_end)) return word;
  }
  // Junk within the tail: its first "%%EOF" while no "endobj" came (the stream's object did
  // not end before it), when the word follows it.
  // (The next tail may be that "%%EOF" itself.)
  const std::span<const std::uint8_t> to_next =
      file.first(std::min(file.size(), next + file_keywords::kFileEnd.size()));
  const std::optional<std::size_t> eof = find_text(to_next, file_keywords::kFileEnd, at);
  if (!eof || find_text(file.first(*eof), file_keywords::kEndobj, at)) return std::nullopt;
  return end_word(*eof + file_keywords::kFileEnd.size());
}

HeldFile held_file_end(std::span<const std::uint8_t> file, std::size_t start, std::size_t header,
                       std::size_t word) {
  const std::size_t resume =
      endstream_keyword_at(file, word) ? word + file_keywords::kEndstream.size() : word;
  return {header, {data_end_before(file, start, word), resume}};
}

}  // namespace kordune
