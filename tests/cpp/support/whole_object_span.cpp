/*
 * Reads an object at a known offset of a PDF file and reports its byte range only if everything
 * from its header to "endobj" fits together. read_head does the shared work: it checks the header,
 * lets PDFParser read the value and notes where stream data start. The three public functions call
 * it afresh and keep nothing between calls, and a failed check gives nullopt. For streams,
 * whole_object_at relies on landing_endstream to test /Length, then looks for "endobj" behind it.
 */
#include "support/whole_object_span.h"

#include <cstring>
#include <string_view>

#include "core/parser/pdf_parser.h"

namespace kordune::testing {
namespace {

bool is_blank(std::uint8_t c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

bool ends_token(std::span<const std::uint8_t> file, std::size_t pos) {
  // The end of the file also ends a token, so an "endobj" as the last bytes counts.
  if (pos >= file.size() || is_blank(file[pos])) return true;
  return std::string_view("()<>[]{}/%").find(static_cast<char>(file[pos])) !=
         std::string_view::npos;
}

bool word_at(std::span<const std::uint8_t> file, std::size_t pos, std::string_view word) {
  // The length test must come first, since it keeps memcmp inside the file. The token test refuses
  // "objx" but takes "obj<<", as "<" is a delimiter.
  return pos + word.size() <= file.size() &&
         std::memcmp(file.data() + pos, word.data(), word.size()) == 0 &&
         ends_token(file, pos + word.size());
}

std::size_t skip_blanks(std::span<const std::uint8_t> file, std::size_t pos) {
  while (pos < file.size() && is_blank(file[pos])) ++pos;
  return pos;
}

// The number at `pos` (moving past it), or nothing.
std::optional<std::uint64_t> number_at(std::span<const std::uint8_t> file, std::size_t& pos) {
  const std::size_t begin = pos;
  std::uint64_t value = 0;
  // At most 12 digits are read, so the value stays below 10^12 and cannot overflow 64 bits.
  while (pos < file.size() && is_digit(file[pos]) && pos - begin < 12) {
    value = value * 10 + (file[pos] - '0');
    ++pos;
  }
  if (pos == begin) return std::nullopt;
  return value;
}



struct Head {
  PDFObject value;
  std::size_t end = 0;   // past the value
  std::size_t data = 0;  // a stream's data start (0 for no stream)
  std::size_t opening_end = 0;
};

// The header "objid G obj" at `offset`, the value after it and, when "stream" follows it,
// where the data start.
std::optional<Head> read_head(std::span<const std::uint8_t> file, std::size_t offset,
                              std::uint32_t objid) {
  std::size_t pos = offset;
  const std::optional<std::uint64_t> number = number_at(file, pos);
  // Compared in 64 bits, so 4294967297 is not taken for object 1. No blanks are skipped before it:
  // `offset` must be at the first digit.
  if (!number || *number != objid) return std::nullopt;
  pos = skip_blanks(file, pos);
  // The generation must be present, but its value is not compared with anything.
  if (!number_at(file, pos)) return std::nullopt;
  pos = skip_blanks(file, pos);
  if (!word_at(file, pos, "obj")) return std::nullopt;
  const std::size_t body = pos + 3;
  // The parser sees only the bytes after "obj", so its tell() counts from `body` and needs `body`
  // added to give a file offset.
  PDFParser parser(file.subspan(body));
  Result<PDFObject> value = parser.parse_object();
  if (!value) return std::nullopt;
  Head head{std::move(*value), body + parser.tell(), 0, 0};
  // For "5 0 obj 42 endobj" `body` is 7, the number starts at 8 and the end is put at 10.
  if (head.value.int_if() != nullptr) {
    // The number alone, not what the parser read ahead for "N G R".
    head.end = skip_blanks(file, body);
    while (head.end < file.size() && !ends_token(file, head.end)) ++head.end;
  }
  pos = skip_blanks(file, head.end);
  // After a dictionary, "stream" opens the stream whatever byte follows it.
  if (head.value.dict_if() != nullptr && pos + 6 <= file.size() &&
      std::memcmp(file.data() + pos, "stream", 6) == 0) {
    head.opening_end = pos + 6;
    pos += 6;
    // Takes CR, LF or CR LF, but one line end at most: a second LF belongs to the data.
    if (pos < file.size() && file[pos] == '\r') ++pos;
    if (pos < file.size() && file[pos] == '\n') ++pos;
    head.data = pos;
  }
  return head;
}

// A stream's /Length, direct or an integer object.
std::optional<std::size_t> length_of(
    const Head& head,
    const std::function<std::optional<std::int64_t>(std::uint32_t)>& integer_object) {
  // Needs a dictionary value. Callers check `data` != 0 first, which read_head sets only after a
  // dictionary.
  const PDFObject* length = head.value.dict_if()->get("Length");
  std::optional<std::int64_t> size;
  if (length != nullptr && length->int_if() != nullptr) size = *length->int_if();
  if (length != nullptr && length->ref_if() != nullptr) {
    size = integer_object(length->ref_if()->objid);
  }
  // A negative length must go before the cast, which would turn it into a huge size.
  if (!size || *size < 0) return std::nullopt;
  return static_cast<std::size_t>(*size);
}

}  // namespace

std::optional<std::size_t> stream_data_start(std::span<const std::uint8_t> file,
                                             std::size_t offset, std::uint32_t objid) {
  const std::optional<Head> head = read_head(file, offset, objid);
  if (!head || head->data == 0) return std::nullopt;
  return head->data;
}

std::optional<std::size_t> landing_endstream(
    std::span<const std::uint8_t> file, std::size_t offset, std::uint32_t objid,
    const std::function<std::optional<std::int64_t>(std::uint32_t)>& integer_object) {
  const std::optional<Head> head = read_head(file, offset, objid);
  if (!head || head->data == 0) return std::nullopt;
  const std::optional<std::size_t> size = length_of(*head, integer_object);
  // Subtracting keeps a huge /Length from wrapping the sum; `data` is never past the file's end.
  if (!size || *size > file.size() - head->data) return std::nullopt;
  // With data at 100 and /Length 20, a line end at 120 is skipped and the result is 121.
  const std::size_t pos = skip_blanks(file, head->data + *size);
  if (!word_at(file, pos, "endstream")) return std::nullopt;
  return pos;
}

std::optional<ObjectSpan> whole_object_at(
    std::span<const std::uint8_t> file, std::size_t offset, std::uint32_t objid,
    const std::function<std::optional<std::int64_t>(std::uint32_t)>& integer_object) {
  const std::optional<Head> head = read_head(file, offset, objid);
  if (!head) return std::nullopt;
  ObjectSpan span{offset, 0, std::nullopt, 0};
  std::size_t pos = skip_blanks(file, head->end);
  if (head->data != 0) {
    const std::optional<std::size_t> end = landing_endstream(file, offset, objid, integer_object);
    if (!end) return std::nullopt;
    span.opening_end = head->opening_end;
    // The data end where /Length says, before any blanks ahead of "endstream". landing_endstream
    // has just obtained this length, so `integer_object` must give the same answer when asked
    // again.
    span.data = std::make_pair(head->data, head->data + *length_of(*head, integer_object));
    pos = skip_blanks(file, *end + 9);
  }
  if (!word_at(file, pos, "endobj")) return std::nullopt;
  span.end = pos + 6;
  // Without a stream, the opening is the whole object.
  if (!span.data) span.opening_end = span.end;
  return span;
}

}  // namespace kordune::testing
