/*
 * Finds a PDF's objects by scanning its lines for "N G obj" headers, without using the
 * cross-reference table. All headers are collected first, since each value is parsed only within
 * the bytes up to the next header. Streams are measured in a later pass, because a /Length may
 * refer to an integer object further on in the file. A last pass, independent of the others, marks
 * the ranges of files held inside this one.
 */
#include "support/line_start_reading.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/parser/pdf_parser.h"

namespace kordune::testing {
namespace {

bool is_line_end(std::uint8_t c) { return c == '\n' || c == '\r'; }
bool is_blank(std::uint8_t c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool ends_token(std::span<const std::uint8_t> file, std::size_t pos) {
  // The end of the file ends a token too, so a keyword may be the file's last bytes.
  if (pos >= file.size()) return true;
  const std::uint8_t c = file[pos];
  return is_blank(c) || std::string_view("()<>[]{}/%").find(static_cast<char>(c)) !=
                            std::string_view::npos;
}

// The check behind the word keeps "obj" from matching the start of "object".
bool word_at(std::span<const std::uint8_t> file, std::size_t pos, std::string_view word) {
  return pos + word.size() <= file.size() &&
         std::memcmp(file.data() + pos, word.data(), word.size()) == 0 &&
         ends_token(file, pos + word.size());
}

// Stops at a line end, which keeps all of a header on one line.
std::size_t skip_line_blanks(std::span<const std::uint8_t> file, std::size_t pos) {
  while (pos < file.size() && is_blank(file[pos]) && !is_line_end(file[pos])) ++pos;
  return pos;
}

// A run of digits at `pos` as a 32-bit number; `pos` moves past it.
std::optional<std::uint32_t> number_at(std::span<const std::uint8_t> file, std::size_t& pos) {
  const std::size_t begin = pos;
  std::uint64_t value = 0;
  while (pos < file.size() && is_digit(file[pos])) {
    value = value * 10 + (file[pos] - '0');
    // Tested after every digit, so the 64-bit value cannot overflow however long the run is:
    // 4294967295 passes, 4294967296 gives nothing.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    ++pos;
  }
  if (pos == begin) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

struct Header {
  WholeObject object;
  std::size_t body = 0;  // just past "obj"
};

// "N G obj" at the start of the line at `line`.
std::optional<Header> header_at_line(std::span<const std::uint8_t> file, std::size_t line) {
  std::size_t pos = line;
  const std::size_t start = pos;
  const std::optional<std::uint32_t> objid = number_at(file, pos);
  // If skipping blanks does not move `pos`, nothing separates the number from what follows, and
  // this is no header.
  if (!objid || pos == skip_line_blanks(file, pos)) return std::nullopt;
  pos = skip_line_blanks(file, pos);
  const std::optional<std::uint32_t> genno = number_at(file, pos);
  if (!genno || pos == skip_line_blanks(file, pos)) return std::nullopt;
  pos = skip_line_blanks(file, pos);
  if (!word_at(file, pos, "obj")) return std::nullopt;
  return Header{{*objid, *genno, start}, pos + 3};
}

// The first "endobj" keyword in [from, to).
bool endobj_within(std::span<const std::uint8_t> file, std::size_t from, std::size_t to) {
  // The view starts at the file's first byte so that found positions are file positions; it is cut
  // at `to` to bound the search.
  const std::string_view text(reinterpret_cast<const char*>(file.data()), to);
  for (std::size_t at = text.find("endobj", from); at != std::string_view::npos;
       at = text.find("endobj", at + 1)) {
    if (word_at(file, at, "endobj")) return true;
  }
  return false;
}

// Where a stream's data start after its dictionary ends at `pos`: past blanks and comments, the
// keyword "stream" and one line end.
std::optional<std::size_t> data_start(std::span<const std::uint8_t> file, std::size_t pos) {
  for (;;) {
    while (pos < file.size() && is_blank(file[pos])) ++pos;
    if (pos >= file.size() || file[pos] != '%') break;
    while (pos < file.size() && !is_line_end(file[pos])) ++pos;
  }
  if (!word_at(file, pos, "stream")) return std::nullopt;
  pos += 6;
  // Takes CR LF, a lone LF or a lone CR. Any further line end already belongs to the data.
  if (pos < file.size() && file[pos] == '\r') ++pos;
  if (pos < file.size() && file[pos] == '\n') ++pos;
  return pos;
}

}  // namespace

bool LineStartReading::in_landed_data(std::size_t pos) const {
  return std::any_of(landed_data.begin(), landed_data.end(),
                     [pos](const auto& range) { return pos >= range.first && pos < range.second; });
}

bool LineStartReading::in_held_file(std::size_t pos) const {
  return std::any_of(held_files.begin(), held_files.end(),
                     [pos](const auto& range) { return pos >= range.first && pos < range.second; });
}

LineStartReading read_line_starts(std::span<const std::uint8_t> file) {
  std::vector<Header> headers;
  // Runs of line ends are skipped together, so blank lines are never tried as headers.
  for (std::size_t line = 0; line < file.size();) {
    if (std::optional<Header> header = header_at_line(file, line)) headers.push_back(*header);
    while (line < file.size() && !is_line_end(file[line])) ++line;
    while (line < file.size() && is_line_end(file[line])) ++line;
  }
  LineStartReading reading;
  // Each header's value, and the dictionaries of those that may be streams.
  struct Value {
    // Stays empty when the value did not parse. Otherwise `end` is a position in the whole file,
    // not in the slice the parser saw.
    std::optional<PDFObject> object;
    std::size_t end = 0;
  };
  std::vector<Value> values(headers.size());
  std::unordered_map<std::uint32_t, std::int64_t> integers;  // the last whole integer object
  for (std::size_t k = 0; k < headers.size(); ++k) {
    const std::size_t next = k + 1 < headers.size() ? headers[k + 1].object.start : file.size();
    const std::size_t body = headers[k].body;
    // The slice ends at the next header, so an unclosed value cannot swallow the object after it.
    // The parser counts from the slice's start, hence `body` is added to tell().
    PDFParser parser(file.subspan(body, next - body));
    Result<PDFObject> value = parser.parse_object();
    if (!value) continue;
    std::size_t end = body + parser.tell();
    if (value->int_if() != nullptr) {
      // The number alone, not what the parser read ahead for "N G R".
      end = body;
      while (end < next && is_blank(file[end])) ++end;
      while (end < next && !ends_token(file, end)) ++end;
    }
    // Not whole, but the value is kept: a stream whose data hold a line that looks like a header
    // has its "endobj" beyond that line, and its data can still be measured below. Its number is
    // not offered as a /Length.
    if (!endobj_within(file, end, next)) {
      values[k] = {std::move(*value), end};
      continue;
    }
    reading.objects.push_back(headers[k].object);
    // A number defined again overwrites the earlier value, so the last whole integer object in the
    // file counts.
    if (const std::int64_t* n = value->int_if()) integers[headers[k].object.objid] = *n;
    values[k] = {std::move(*value), end};
  }
  for (std::size_t k = 0; k < headers.size(); ++k) {
    const Dict* dict = values[k].object ? values[k].object->dict_if() : nullptr;
    const PDFObject* length = dict != nullptr ? dict->get("Length") : nullptr;
    if (length == nullptr) continue;
    std::optional<std::int64_t> size;
    if (const std::int64_t* n = length->int_if()) size = *n;
    // Matched by object number alone; the generation is not compared. A reference to anything but
    // a whole integer object leaves `size` empty.
    if (const PDFObjRef* ref = length->ref_if()) {
      if (auto it = integers.find(ref->objid); it != integers.end()) size = it->second;
    }
    const std::optional<std::size_t> begin = data_start(file, values[k].end);
    // The sign is tested before the cast, and the size is compared with the room left so that no
    // sum can overflow. In a file of 1000 bytes with data at 900, a size of 100 passes and 101
    // does not.
    if (!size || *size < 0 || !begin || static_cast<std::uint64_t>(*size) > file.size() - *begin) {
      continue;
    }
    std::size_t after = *begin + static_cast<std::size_t>(*size);
    while (after < file.size() && is_blank(file[after])) ++after;
    // Blanks before the keyword are allowed but stay outside the range, which ends where /Length
    // says.
    if (word_at(file, after, "endstream")) {
      reading.landed_data.emplace_back(*begin, *begin + static_cast<std::size_t>(*size));
    }
  }
  const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  const std::size_t own = text.find("%PDF-");
  // The first "%PDF-" is the file's own and is passed over. Without one, `at` starts as npos and
  // the loop does not run.
  for (std::size_t at = own == std::string_view::npos ? own : text.find("%PDF-", own + 1);
       at != std::string_view::npos; at = text.find("%PDF-", at + 1)) {
    const std::size_t eof = text.find("%%EOF", at);
    // With no "%%EOF" from here on, no later "%PDF-" can have one either.
    if (eof == std::string_view::npos) break;
    reading.held_files.emplace_back(at, eof + 5);
    // Going on from the "%%EOF" keeps the ranges apart. With "%PDF-" at 0, 500 and 600 and "%%EOF"
    // at 900, the only range is [500, 905).
    at = eof;
  }
  return reading;
}

}  // namespace kordune::testing
