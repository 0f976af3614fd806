#include "core/document/xref_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "core/document/byte_search.h"
#include "core/document/object_header_scan.h"
#include "core/parser/blank_bytes.h"
#include "core/parser/pdf_parser.h"

namespace kordune {
namespace {

constexpr std::string_view kStartXref = "startxref";
constexpr std::size_t kStartXrefWindow = 1024;
constexpr std::uint32_t kFreeListHeadGeneration = 65535;

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

std::size_t skip_spaces(std::span<const std::uint8_t> data, std::size_t pos) {
  while (pos < data.size() && data[pos] == ' ') ++pos;
  return pos;
}

// Past the rest of the line and every CR and LF after it.
std::size_t skip_line(std::span<const std::uint8_t> data, std::size_t pos) {
  while (pos < data.size() && data[pos] != '\r' && data[pos] != '\n') ++pos;
  while (pos < data.size() && (data[pos] == '\r' || data[pos] == '\n')) ++pos;
  return pos;
}

Result<std::int64_t> number_at(std::span<const std::uint8_t> data, std::size_t& pos) {
  auto [value, used] = KD_TRY(read_number(data.subspan(std::min(pos, data.size()))));
  pos += used;
  return value;
}

bool is_stream_key(std::string_view key) {
  return key == "W" || key == "Index" || key == "Length" || key == "Filter" || key == "DecodeParms";
}

Result<std::int64_t> int_entry(const Dict& attrs, std::string_view key, const char* missing) {
  const PDFObject* value = attrs.get(key);
  if (value == nullptr) return fail(PdfError::syntax_error(missing));
  return value->as_int();
}

}  // namespace

bool starts_with(std::span<const std::uint8_t> data, std::size_t pos, std::string_view text) {
  return pos <= data.size() && data.size() - pos >= text.size() &&
         std::memcmp(data.data() + pos, text.data(), text.size()) == 0;
}

Result<std::pair<std::int64_t, std::size_t>> read_number(std::span<const std::uint8_t> bytes) {
  std::size_t pos = 0;
  bool negative = !bytes.empty() && bytes[0] == '-';
  if (negative) ++pos;
  std::size_t digits = pos;
  std::uint64_t magnitude = 0;
  bool overflow = false;
  while (pos < bytes.size() && is_digit(bytes[pos])) {
    std::uint64_t d = bytes[pos] - '0';
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
    magnitude = magnitude * 10 + d;
    ++pos;
  }
  if (pos == digits) return fail(PdfError::syntax_error("expected number"));
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (overflow || magnitude > kMax + (negative ? 1 : 0)) {
    return fail(PdfError::syntax_error("invalid number"));
  }
  std::int64_t value = negative ? static_cast<std::int64_t>(0 - magnitude)
                                : static_cast<std::int64_t>(magnitude);
  return std::pair{value, pos};
}

std::uint64_t read_bytes_as_int(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (std::uint8_t b : bytes) value = (value << 8) | b;
  return value;
}

Result<std::size_t> find_startxref(std::span<const std::uint8_t> data) {
  if (data.size() < kStartXref.size()) return fail(PdfError::syntax_error("PDF too small"));
  std::size_t window = data.size() > kStartXrefWindow ? data.size() - kStartXrefWindow : 0;
  std::optional<std::size_t> found;
  for (std::size_t i = data.size() - kStartXref.size() + 1; i-- > window;) {
    if (starts_with(data, i, kStartXref)) {
      found = i;
      break;
    }
  }
  if (!found) return fail(PdfError::no_valid_xref());
  std::size_t pos = skip_blanks(data, *found + kStartXref.size());
  if (pos >= data.size()) return fail(PdfError::no_valid_xref());
  std::uint64_t value = 0;
  std::size_t digits = pos;
  for (; pos < data.size() && is_digit(data[pos]); ++pos) {
    std::uint64_t d = data[pos] - '0';
    if (value > (std::numeric_limits<std::size_t>::max() - d) / 10) {
      return fail(PdfError::no_valid_xref());
    }
    value = value * 10 + d;
  }
  if (pos == digits) return fail(PdfError::no_valid_xref());
  return static_cast<std::size_t>(value);
}

Result<XRef> load_traditional_xref(std::span<const std::uint8_t> file, std::size_t offset,
                                   const ObjectExtents& extents, std::size_t links_base,
                                   std::optional<TrailerSpan>* trailer_span) {
  std::span<const std::uint8_t> data = file.subspan(std::min(offset, file.size()));
  XRef xref;
  std::size_t pos = skip_blanks(data, 4);
  for (;;) {
    pos = skip_blanks(data, pos);
    if (pos >= data.size()) break;
    if (keyword_at(data, pos, "trailer")) {
      pos += 7;
      break;
    }
    std::int64_t first = KD_TRY(number_at(data, pos));
    pos = skip_blanks(data, pos);
    std::int64_t count = KD_TRY(number_at(data, pos));
    pos = skip_line(data, pos);
    for (std::int64_t k = 0; k < count; ++k) {
      std::int64_t entry_offset = KD_TRY(number_at(data, pos));
      pos = skip_spaces(data, pos);
      std::int64_t generation = KD_TRY(number_at(data, pos));
      pos = skip_spaces(data, pos);
      std::uint8_t type = 'f';
      if (pos < data.size()) type = data[pos++];
      // A subsection announced from 1 whose first entry is the head of the free list really
      // starts at object 0.
      if (k == 0 && first > 0 && type == 'f' && entry_offset == 0 &&
          generation == kFreeListHeadGeneration) {
        --first;
      }
      pos = skip_line(data, pos);
      // A number outside what object numbers can be names no object: no entry, rather than
      // one for the object its low bits name.
      if (type == 'n' && fits_object_number(first) && fits_object_number(first + k) &&
          fits_object_number(generation)) {
        xref.offsets[static_cast<std::uint32_t>(first + k)] =
            XRefEntry{std::nullopt, static_cast<std::size_t>(entry_offset),
                      static_cast<std::uint32_t>(generation), false};
      }
    }
  }
  const std::size_t trailer = offset + std::min(pos, data.size());
  extents.count(std::min(pos, data.size()));
  // Read up to the next section the chain has read: a section is no trailer's string.
  TrailerRead read = read_trailer(file, trailer, extents.section_object_end(trailer), links_base);
  extents.count(read.reached - trailer);
  if (read.dict) xref.trailer = std::move(*read.dict);
  if (trailer_span != nullptr && read.dict) *trailer_span = TrailerSpan{trailer, read.end};
  return xref;
}

Result<XRefStreamLayout> read_xref_stream_layout(const Dict& attrs) {
  XRefStreamLayout layout;
  const PDFObject* w = attrs.get("W");
  if (w == nullptr) return fail(PdfError::syntax_error("missing W in xref stream"));
  const PDFObject::Array* widths = KD_TRY(w->as_array());
  if (widths->size() != 3) return fail(PdfError::syntax_error("W must have 3 elements"));
  for (std::size_t i = 0; i < 3; ++i) {
    std::int64_t width = KD_TRY((*widths)[i].as_int());
    if (width < 0) return fail(PdfError::syntax_error("invalid W in xref stream"));
    layout.widths[i] = static_cast<std::size_t>(width);
  }
  std::int64_t size = KD_TRY(int_entry(attrs, "Size", "missing Size in xref stream"));
  const PDFObject* index = attrs.get("Index");
  if (index == nullptr) {
    layout.ranges.emplace_back(0, static_cast<std::uint64_t>(size));
    return layout;
  }
  const PDFObject::Array* pairs = KD_TRY(index->as_array());
  for (std::size_t i = 0; i + 1 < pairs->size(); i += 2) {
    std::int64_t first = KD_TRY((*pairs)[i].as_int());
    std::int64_t count = KD_TRY((*pairs)[i + 1].as_int());
    // A negative start names no object; its entries are still counted, to keep the later
    // ranges' entries in their places.
    layout.ranges.emplace_back(first < 0 ? std::numeric_limits<std::uint64_t>::max() / 2
                                         : static_cast<std::uint64_t>(first),
                               static_cast<std::uint64_t>(count));
  }
  return layout;
}

namespace {

// Widths that cannot fit in the data (or that sum to nothing) describe no entry at all, so a
// huge /Size never drives a loop: the entry count is bounded by the data.
std::size_t entries_available(const XRefStreamLayout& layout, std::size_t decoded_size) {
  const auto [w1, w2, w3] = layout.widths;
  std::size_t entry_size = w1 + w2 + w3;
  bool usable = w1 <= decoded_size && w2 <= decoded_size && w3 <= decoded_size &&
                entry_size > 0 && entry_size <= decoded_size;
  return usable ? decoded_size / entry_size : 0;
}

}  // namespace

XRef xref_from_stream(const XRefStreamLayout& layout, std::span<const std::uint8_t> decoded,
                      const Dict& attrs) {
  XRef xref;
  const auto [w1, w2, w3] = layout.widths;
  const std::size_t entry_size = w1 + w2 + w3;
  std::size_t available = entries_available(layout, decoded.size());
  std::size_t pos = 0;
  for (const auto& [first, count] : layout.ranges) {
    for (std::uint64_t k = 0; k < count && available > 0; ++k, --available) {
      const std::uint8_t* entry = decoded.data() + pos;
      pos += entry_size;
      std::uint64_t type = w1 == 0 ? 1 : read_bytes_as_int({entry, w1});
      auto field2 = static_cast<std::uint32_t>(read_bytes_as_int({entry + w1, w2}));
      auto field3 = static_cast<std::uint32_t>(read_bytes_as_int({entry + w1 + w2, w3}));
      if (first + k > std::numeric_limits<std::uint32_t>::max()) continue;
      auto objid = static_cast<std::uint32_t>(first + k);
      if (type == 1) {
        xref.offsets[objid] = XRefEntry{std::nullopt, field2, field3, false};
      } else if (type == 2) {
        xref.offsets[objid] = XRefEntry{field2, field3, 0, true};
      }
    }
  }
  for (const auto& [key, value] : attrs) {
    if (!is_stream_key(key)) xref.trailer.set(key, value);
  }
  return xref;
}

namespace {

constexpr std::string_view kTrailerKeys[] = {"Root", "Info", "ID", "Encrypt"};

bool is_trailer_key(std::string_view key) {
  return std::find(std::begin(kTrailerKeys), std::end(kTrailerKeys), key) != std::end(kTrailerKeys);
}

}  // namespace

std::optional<Dict> dict_within(std::span<const std::uint8_t> bytes, std::size_t* used) {
  const std::size_t pos = skip_blanks(bytes, 0);
  if (used != nullptr) *used = pos;
  if (!starts_with(bytes, pos, "<<")) return std::nullopt;
  PDFParser parser(bytes.subspan(pos));
  auto object = parser.parse_object();
  if (used != nullptr) *used = pos + parser.tell();
  Dict* dict = object ? object->dict_if() : nullptr;
  if (dict == nullptr) return std::nullopt;
  return std::move(*dict);
}

std::optional<Dict> xref_stream_dict(std::span<const std::uint8_t> bytes) {
  // Only bytes that name XRef are parsed.
  if (memmem(bytes.data(), bytes.size(), "XRef", 4) == nullptr) return std::nullopt;
  std::optional<Dict> dict = dict_within(bytes);
  const PDFObject* type = dict ? dict->get("Type") : nullptr;
  if (type == nullptr || !type->is_name("XRef")) return std::nullopt;
  return dict;
}

std::span<const std::uint8_t> scanned_value(std::span<const std::uint8_t> data,
                                            const ObjectHeaderScan& scan, std::size_t index) {
  const std::size_t begin = std::min(scan.headers()[index].end, data.size());
  const std::size_t end = std::max(begin, std::min(scan.object_end(index), data.size()));
  return data.subspan(begin, end - begin);
}

std::vector<TrailerCandidate> find_trailer_candidates(std::span<const std::uint8_t> data,
                                                      const ObjectHeaderScan& scan,
                                                      const ObjectExtents& extents) {
  std::vector<TrailerCandidate> found;
  extents.count(data.size());  // the search for "trailer"
  constexpr std::string_view kTrailer = "trailer";
  // Every keyword outside stream data, in file order.
  std::vector<std::size_t> keywords;
  for (std::optional<std::size_t> hit = find_keyword(data, kTrailer); hit;
       hit = find_keyword(data, kTrailer, *hit + kTrailer.size())) {
    // One inside a stream's data is data (an attached PDF's, say).
    if (!scan.in_stream_data(*hit)) keywords.push_back(*hit);
  }
  // What a dictionary's syntax took (a string, a comment) holds no keyword, so each byte is
  // read for one candidate at most; but a trailer that breaks off took nothing past its break:
  // the keywords after it are read, each only up to the next one from then on, so that strings
  // that never close cost no more than the file's size however many trailers hold one.
  bool broken_before = false;
  // A read up to the next keyword that ran into it within its own syntax (a string or a comment
  // that shows the word) is made again to the end of the file, until one such read runs to the
  // end without closing: later ones would read the same bytes again, so from then on each keeps
  // what it read before the keyword.
  bool whole_read_ran_out = false;
  std::size_t taken = 0;
  for (std::size_t k = 0; k < keywords.size(); ++k) {
    const std::size_t from = keywords[k] + kTrailer.size();
    if (from <= taken) continue;
    const std::size_t bound =
        broken_before && k + 1 < keywords.size() ? keywords[k + 1] : data.size();
    TrailerRead trailer = read_trailer(data, from, bound);
    extents.count(trailer.reached - from);
    if (bound < data.size() && !trailer.closed && trailer.end == bound && !whole_read_ran_out) {
      trailer = read_trailer(data, from, data.size());
      extents.count(trailer.reached - from);
      whole_read_ran_out = !trailer.closed && trailer.end == data.size();
    }
    taken = trailer.closed ? trailer.end : trailer.syntax_end;
    broken_before = broken_before || (trailer.dict && !trailer.closed);
    if (trailer.dict && !trailer.dict->empty()) {
      found.push_back({keywords[k], std::move(*trailer.dict)});
    }
  }
  // Cross-reference stream dictionaries. Only objects whose bytes name XRef are parsed.
  const std::vector<ObjectHeader>& headers = scan.headers();
  extents.count(data.size());  // the search for "XRef" in each object
  for (std::size_t i = 0; i < headers.size(); ++i) {
    std::optional<Dict> dict = xref_stream_dict(scanned_value(data, scan, i));
    if (!dict) continue;
    Dict trailer;
    for (const auto& [key, value] : *dict) {
      if (!is_stream_key(key)) trailer.set(key, value);
    }
    found.push_back({headers[i].start, std::move(trailer)});
  }
  std::sort(found.begin(), found.end(),
            [](const TrailerCandidate& a, const TrailerCandidate& b) { return a.position < b.position; });
  return found;
}

Dict merge_trailer_candidates(const std::vector<TrailerCandidate>& candidates,
                              std::size_t own_from,
                              const std::function<bool(const PDFObject&)>& accept_root) {
  // Newest first: the file's own dictionaries, then those of bytes before its header.
  std::vector<const Dict*> order;
  for (bool own : {true, false}) {
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
      if ((it->position >= own_from) == own) order.push_back(&it->dict);
    }
  }
  Dict trailer;
  if (order.empty()) return trailer;
  for (const auto& [key, value] : *order.front()) {
    if (!is_trailer_key(key)) trailer.set(key, value);
  }
  for (std::string_view key : kTrailerKeys) {
    for (const Dict* dict : order) {
      const PDFObject* value = dict->get(key);
      if (value == nullptr || (key == "Root" && !accept_root(*value))) continue;
      trailer.set(std::string(key), *value);
      break;
    }
  }
  return trailer;
}

XRef xref_from_scan(const ObjectHeaderScan& scan, std::span<const ScannedMember> members) {
  XRef xref;
  xref.is_fallback = true;
  for (const ObjectHeader& header : scan.headers()) {
    xref.offsets[header.objid] = XRefEntry{std::nullopt, header.start, header.genno, false};
  }
  for (const ScannedMember& member : members) {
    auto [it, added] = xref.offsets.try_emplace(member.objid);
    if (added || it->second.in_stream || it->second.offset < member.position) {
      it->second = XRefEntry{member.stream_objid, member.index, 0, true};
    }
  }
  return xref;
}

}  // namespace kordune
