#include "core/document/object_header_scan.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/document/byte_search.h"
#include "core/document/stream_data.h"
#include "core/document/xref_reader.h"
#include "core/parser/blank_bytes.h"
#include "core/parser/pdf_parser.h"

namespace kordune {
namespace {

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool is_word(std::uint8_t c) {
  return is_digit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr std::size_t kPreviewBytes = 10;

// The next bytes for an error message: UTF-8 with invalid sequences replaced, quoted, escaped.
std::string preview(std::span<const std::uint8_t> bytes) {
  bytes = bytes.first(std::min(bytes.size(), kPreviewBytes));
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size();) {
    std::uint8_t c = bytes[i];
    std::size_t len = c < 0x80         ? 1
                      : (c >> 5) == 6  ? 2
                      : (c >> 4) == 14 ? 3
                      : (c >> 3) == 30 ? 4
                                       : 0;
    bool valid = len > 0 && i + len <= bytes.size();
    for (std::size_t k = 1; valid && k < len; ++k) valid = (bytes[i + k] & 0xC0) == 0x80;
    if (!valid) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (len == 1) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (c < 0x20 || c == 0x7F) {
            out += fmt::format("\\u{{{:x}}}", c);
          } else {
            out += static_cast<char>(c);
          }
      }
    } else {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), len);
    }
    i += len;
  }
  return out + "\"";
}

}  // namespace

Result<ObjectHeaderAt> read_object_header(std::span<const std::uint8_t> file, std::size_t offset) {
  if (offset >= file.size()) {
    return fail(PdfError::syntax_error(
        fmt::format("object offset {} exceeds file size {}", offset, file.size())));
  }
  std::span<const std::uint8_t> data = file.subspan(offset);
  auto [objid, used_id] = KD_TRY(read_number(data));
  std::size_t pos = skip_blanks_within(data, used_id, kMaxBlankRun);
  auto [genno, used_gen] = KD_TRY(read_number(data.subspan(pos)));
  pos = skip_blanks_within(data, pos + used_gen, kMaxBlankRun);
  if (!starts_with(data, pos, "obj")) {
    return fail(PdfError::syntax_error(
        fmt::format("expected 'obj' at offset {}, got {}", offset, preview(data.subspan(pos)))));
  }
  return ObjectHeaderAt{objid, genno, offset + skip_blanks_within(data, pos + 3, kMaxBlankRun)};
}

// Works backwards from each "obj": matches cannot overlap (a match ends in "obj" and holds no
// letters before it), so the header ending at an "obj" is the one a left-to-right scan finds.
void scan_object_headers(std::span<const std::uint8_t> data,
                         const std::function<void(const ObjectHeaderMatch&)>& visit) {
  const std::uint8_t* base = data.data();
  const std::size_t n = data.size();
  std::size_t from = 0;
  while (from + 3 <= n) {
    const void* hit = memmem(base + from, n - from, "obj", 3);
    if (hit == nullptr) break;
    std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - base);
    from = at + 3;
    if (at + 3 < n && is_word(base[at + 3])) continue;  // "obj" must end a word
    // SAFETY: every step below checks its index against 0 before reading base[i - 1].
    std::size_t i = at;
    std::size_t blanks = i;
    while (i > 0 && is_blank_byte(base[i - 1])) --i;
    if (i == blanks || blanks - i > kMaxBlankRun) continue;
    std::size_t gen_end = i;
    while (i > 0 && is_digit(base[i - 1])) --i;
    if (i == gen_end) continue;
    std::size_t gen_begin = i;
    while (i > 0 && is_blank_byte(base[i - 1])) --i;
    if (i == gen_begin || gen_begin - i > kMaxBlankRun) continue;
    std::size_t num_end = i;
    while (i > 0 && is_digit(base[i - 1])) --i;
    if (i == num_end) continue;
    const char* text = reinterpret_cast<const char*>(base);
    visit(ObjectHeaderMatch{std::string_view(text + i, num_end - i),
                            std::string_view(text + gen_begin, gen_end - gen_begin), i, at + 3});
  }
}

std::optional<std::uint64_t> parse_decimal(std::string_view digits, std::uint64_t max) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    auto d = static_cast<std::uint64_t>(c - '0');
    if (value > (max - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

namespace {

// A positive integer: a stream's direct /Length, or the value of the object a reference names,
// found at that object's last header (`value` reads the bytes after it).
std::optional<std::size_t> positive_int(const PDFObject* value) {
  const std::int64_t* n = value != nullptr ? value->int_if() : nullptr;
  if (n == nullptr || *n <= 0) return std::nullopt;
  return static_cast<std::size_t>(*n);
}

// The headers of a /Length object tried for one stream, the last first.
constexpr std::size_t kLengthCandidates = 4;

}  // namespace

// Headers are taken in file order. An object whose bytes (up to the next header) hold the keyword
// "stream" is read as far as its dictionary: a stream whose declared /Length is followed by
// "endstream" ends there, and the headers before that end are its data; one whose /Length is
// followed by "endobj" or the next header ends there; any other stream's data end at the first
// "endstream" after them (or at the next header when there is none). Only stream objects are
// parsed, only their dictionaries, and each /Length object once, so the scan stays one pass.
ObjectHeaderScan::ObjectHeaderScan(std::span<const std::uint8_t> data) : file_size_(data.size()) {
  constexpr std::string_view kPdfHeader = "%PDF-";
  const void* at = data.size() < kPdfHeader.size()
                       ? nullptr
                       : memmem(data.data(), data.size(), kPdfHeader.data(), kPdfHeader.size());
  if (at != nullptr) {
    pdf_header_offset_ = static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - data.data());
  }
  touched_ = 2 * data.size();  // the search for "obj" and for "stream" within each object
  std::vector<ObjectHeader> found;
  // Object number -> the indexes in `found` of its headers, in file order.
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> all_found;
  scan_object_headers(data, [&](const ObjectHeaderMatch& m) {
    auto objid = parse_decimal(m.number, std::numeric_limits<std::uint32_t>::max());
    auto genno = parse_decimal(m.generation, std::numeric_limits<std::uint32_t>::max());
    if (!objid || !genno) return;
    found.push_back(
        {m.start, m.end, static_cast<std::uint32_t>(*objid), static_cast<std::uint32_t>(*genno)});
    all_found[found.back().objid].push_back(found.size() - 1);
  });
  const auto object_bytes = [&](std::size_t i) {
    const std::size_t end = i + 1 < found.size() ? found[i + 1].start : data.size();
    return data.subspan(found[i].end, end - found[i].end);
  };
  // The integer after a header, parsed once however many streams name its object.
  std::unordered_map<std::size_t, std::optional<std::size_t>> values;
  const auto value_at = [&](std::size_t i) {
    auto [it, added] = values.try_emplace(i);
    if (added) {
      PDFParser parser(object_bytes(i));
      auto object = parser.parse_object();
      touched_ += parser.tell();
      it->second = object ? positive_int(&*object) : std::nullopt;
    }
    return it->second;
  };
  // A declared length that ends the object: "endobj" or the next header follows it (after
  // blanks) within the object's bytes, which end at `next`.
  const auto closes_object = [&](std::size_t start, std::size_t length, std::size_t next) {
    if (start > next || length > next - start) return false;
    const std::size_t after = skip_blanks_within(data.first(next), start + length, kMaxBlankRun);
    return after == next || starts_with(data.first(next), after, "endobj");
  };
  // A stream's /Length, followed by "endstream" after the data starting at `start`. An indirect
  // one is the value of a header of the object it names that lies outside the streams found so
  // far, the last such one whose value lands on "endstream" (of the last few). `closing` gets
  // the first of the lengths that ends the object instead (a stream without "endstream").
  const auto length_for = [&](const PDFObject* value, std::size_t start, std::size_t next,
                              std::optional<std::size_t>& closing) -> std::optional<std::size_t> {
    const auto lands = [&](std::optional<std::size_t> length) {
      touched_ += kMaxBlankRun;
      if (!length) return false;
      if (endstream_follows(data, start, *length, data.size())) return true;
      if (!closing && closes_object(start, *length, next)) closing = length;
      return false;
    };
    const PDFObjRef* ref = value != nullptr ? value->ref_if() : nullptr;
    if (ref == nullptr) {
      std::optional<std::size_t> length = positive_int(value);
      return lands(length) ? length : std::nullopt;
    }
    auto it = all_found.find(ref->objid);
    if (it == all_found.end()) return std::nullopt;
    std::size_t tried = 0;
    for (auto k = it->second.rbegin(); k != it->second.rend() && tried < kLengthCandidates; ++k) {
      if (in_stream_data(found[*k].start)) continue;
      ++tried;
      std::optional<std::size_t> length = value_at(*k);
      if (lands(length)) return length;
    }
    return std::nullopt;
  };

  // Where the data before the first "endstream" at or after `start` end (the keyword's line end
  // left out); every "endstream" of the file is found once, when first needed.
  std::vector<std::size_t> endstreams;
  bool endstreams_found = false;
  const auto endstream_after = [&](std::size_t start) -> std::optional<std::size_t> {
    if (!endstreams_found) {
      endstreams_found = true;
      touched_ += data.size();
      for (std::optional<std::size_t> hit = find_text(data, "endstream"); hit;
           hit = find_text(data, "endstream", *hit + 9)) {
        endstreams.push_back(*hit);
      }
    }
    auto it = std::lower_bound(endstreams.begin(), endstreams.end(), start);
    if (it == endstreams.end()) return std::nullopt;
    touched_ += *it + 9 - start;
    return start + *find_endstream(data.subspan(start, *it + 9 - start));
  };

  std::size_t data_end = 0;  // the end of the last stream's data: headers before it are data
  for (std::size_t i = 0; i < found.size(); ++i) {
    const ObjectHeader& header = found[i];
    if (header.start < data_end) continue;
    headers_.push_back(header);
    last_[header.objid] = headers_.size() - 1;
    const std::span<const std::uint8_t> bytes = object_bytes(i);
    if (!contains_text(bytes, "stream")) continue;
    PDFParser parser(bytes);
    auto object = parser.parse_object();
    touched_ += parser.tell();
    const Dict* dict = object ? object->dict_if() : nullptr;
    if (dict == nullptr) continue;
    const std::optional<std::size_t> start_in_rest =
        stream_data_start(bytes.subspan(parser.tell()));
    if (!start_in_rest) continue;
    const std::size_t start = header.end + parser.tell() + *start_in_rest;
    const std::size_t next = header.end + bytes.size();
    std::size_t end = next;
    std::optional<std::size_t> closing;
    if (std::optional<std::size_t> length = length_for(dict->get("Length"), start, next, closing)) {
      end = start + *length;
    } else if (closing) {
      end = start + *closing;
    } else if (std::optional<std::size_t> found = endstream_after(start)) {
      // A wrong, missing or dangling /Length: the data run to the first "endstream", whatever
      // headers they show.
      end = *found;
    }
    if (start < end) stream_data_.emplace_back(start, end);
    data_end = std::max(data_end, end);
  }
}

const ObjectHeader* ObjectHeaderScan::find(std::uint32_t objid) const {
  auto it = last_.find(objid);
  return it == last_.end() ? nullptr : &headers_[it->second];
}

std::optional<std::size_t> ObjectHeaderScan::header_at(std::size_t start) const {
  auto it = std::lower_bound(headers_.begin(), headers_.end(), start,
                             [](const ObjectHeader& h, std::size_t at) { return h.start < at; });
  if (it == headers_.end() || it->start != start) return std::nullopt;
  return static_cast<std::size_t>(it - headers_.begin());
}

std::size_t ObjectHeaderScan::next_start_after(std::size_t pos) const {
  auto it = std::upper_bound(headers_.begin(), headers_.end(), pos,
                             [](std::size_t at, const ObjectHeader& h) { return at < h.start; });
  return it == headers_.end() ? file_size_ : it->start;
}

bool ObjectHeaderScan::in_stream_data(std::size_t pos) const {
  auto it = std::upper_bound(stream_data_.begin(), stream_data_.end(), pos,
                             [](std::size_t at, const std::pair<std::size_t, std::size_t>& range) {
                               return at < range.first;
                             });
  return it != stream_data_.begin() && pos < std::prev(it)->second;
}

}  // namespace kordune
