// The pass that fills an ObjectHeaderScan: the headers in file order, each stream's data
// recognised as it comes (object_header_scan.h says where a stream ends).
#include <algorithm>
#include <limits>
#include <string_view>

#include "core/document/byte_search.h"
#include "core/document/length_reference.h"
#include "core/document/object_header_scan.h"
#include "core/document/object_header_scan_builder.h"
#include "core/document/stream_data.h"
#include "core/document/white_space_runs.h"
#include "core/document/xref_reader.h"
#include "core/parser/blank_bytes.h"
#include "core/parser/pdf_parser.h"
#include "core/parser/ps_base_parser.h"

namespace kordune {
namespace {

constexpr std::string_view kEndstream = "endstream";

// A positive integer: a stream's direct /Length, or the value of the object a reference names.
std::optional<std::size_t> positive_int(const PDFObject* value) {
  const std::int64_t* n = value != nullptr ? value->int_if() : nullptr;
  if (n == nullptr || *n <= 0) return std::nullopt;
  return static_cast<std::size_t>(*n);
}

}  // namespace

ObjectHeaderScan::ObjectHeaderScan(std::span<const std::uint8_t> data) : file_size_(data.size()) {
  Builder(*this, data).run();
}

void ObjectHeaderScan::Builder::run() {
  constexpr std::string_view kPdfHeader = "%PDF-";
  if (std::optional<std::size_t> at = find_text(data_, kPdfHeader)) scan_.pdf_header_offset_ = *at;
  scan_.touched_ = 2 * data_.size();  // the search for "obj" and for "stream" within each object
  scan_object_headers(data_, [&](const ObjectHeaderMatch& m) {
    auto objid = parse_decimal(m.number, std::numeric_limits<std::uint32_t>::max());
    auto genno = parse_decimal(m.generation, std::numeric_limits<std::uint32_t>::max());
    if (!objid || !genno) return;
    found_.push_back(
        {m.start, m.end, static_cast<std::uint32_t>(*objid), static_cast<std::uint32_t>(*genno)});
    all_found_[found_.back().objid].push_back(found_.size() - 1);
  });
  for (std::size_t i = 0; i < found_.size(); ++i) {
    if (found_[i].start < data_end_) continue;
    scan_.headers_.push_back(found_[i]);
    read_stream(i);
  }
  for (std::size_t k = 0; k < scan_.headers_.size(); ++k) scan_.last_[scan_.headers_[k].objid] = k;
  for (std::size_t k = 0; k < scan_.in_data_.size(); ++k) {
    if (!scan_.last_.contains(scan_.in_data_[k].objid)) {
      scan_.in_data_last_[scan_.in_data_[k].objid] = k;
    }
  }
  scan_.every_header_ = std::move(found_);
}

// An object whose bytes (up to the next header) hold the keyword "stream" is read as far as its
// dictionary. Only stream objects are parsed, only their dictionaries, and each /Length object
// once, so the pass stays in proportion to the file.
void ObjectHeaderScan::Builder::read_stream(std::size_t i) {
  const ObjectHeader& header = found_[i];
  const std::span<const std::uint8_t> bytes = object_bytes(i);
  if (!contains_text(bytes, "stream")) return;
  PDFParser parser(bytes);
  auto object = parser.parse_object();
  scan_.touched_ += parser.tell();
  const std::size_t next = header.end + bytes.size();
  const Dict* dict = object ? object->dict_if() : nullptr;
  const std::optional<std::size_t> start_in_rest =
      dict != nullptr ? stream_data_start(bytes.subspan(parser.tell())) : std::nullopt;
  if (!start_in_rest) {
    // A dictionary that lost its "<<" or holds a fault still has its keyword, and the
    // "endstream" after it is its own: it opens a stream whose end only that keyword tells.
    const std::size_t value_end = object ? header.end + parser.tell() : header.end;
    if (std::optional<std::size_t> start = broken_stream_keyword(i, value_end)) {
      end_stream(i, *start);
    } else if (dict != nullptr) {
      // A dictionary whose keyword "stream" was damaged or lost, its "endstream" after it.
      if (std::optional<std::size_t> lost =
              lost_stream_keyword(*dict, bytes.subspan(parser.tell()))) {
        end_stream(i, header.end + parser.tell() + *lost);
      }
    }
    return;
  }
  const std::size_t start = header.end + parser.tell() + *start_in_rest;
  std::optional<std::size_t> closing;
  const std::optional<Landing> landing =
      landing_length(dict->get("Length"), start, next, closing);
  // A /Length that lands on "endstream" ends the data, whatever they hold. Else a file held in
  // them ends at its own end.
  if (landing) {
    add_data(start, start + landing->length);
    data_end_ = std::max(data_end_, landing->endstream + kEndstream.size());
  } else if (std::optional<HeldFile> held = held_end(start, names_pdf_file(*dict))) {
    add_data(start, held->end.data_end);
    data_end_ = std::max(data_end_, held->end.resume);
  } else if (closing) {
    add_data(start, start + *closing);
    data_end_ = std::max(data_end_, start + *closing);
  } else {
    end_unlanded(i, start);
  }
}

// A stream whose /Length does not land: its data run to the end unlanded_end finds, and the
// headers among them are data. Without one, it lost its "endstream" and its "endobj": it ends
// where the next object begins, and the objects after it are read.
void ObjectHeaderScan::Builder::end_stream(std::size_t i, std::size_t start, bool vouched) {
  if (std::optional<HeldFile> held = held_end(start, vouched)) {
    add_data(start, held->end.data_end);
    data_end_ = std::max(data_end_, held->end.resume);
    return;
  }
  end_unlanded(i, start);
}

// Data that hold no file: they run to the end the rule finds, or to the next object.
void ObjectHeaderScan::Builder::end_unlanded(std::size_t i, std::size_t start) {
  if (std::optional<StreamEnd> end = unlanded_end(start)) {
    add_data(start, end->data_end);
    keep_objects_in_data(start, end->data_end);
    data_end_ = std::max(data_end_, end->resume);
    return;
  }
  add_data(start, object_end(i));
}

// The objects whole on lines of their own among the data [begin, end) of a stream whose /Length
// does not land.
void ObjectHeaderScan::Builder::keep_objects_in_data(std::size_t begin, std::size_t end) {
  for (auto it = header_from(begin); it != found_.end() && it->start < end; ++it) {
    const auto i = static_cast<std::size_t>(it - found_.begin());
    if (whole_on_its_lines(i)) scan_.in_data_.push_back(*it);
  }
}

ObjectHeaderScan::Builder::ParsedValue ObjectHeaderScan::Builder::read_value(
    std::span<const std::uint8_t> bytes) {
  PDFParser parser(bytes);
  Result<PDFObject> value = parser.parse_object();
  scan_.touched_ += parser.tell();
  if (!value) return {};
  if (value->int_if() == nullptr) return {parser.tell(), std::nullopt};
  // The parser read ahead for "N G R": the number alone is the value.
  PSBaseParser number(bytes);
  TokenView token;
  (void)number.scan(token);
  return {number.tell(), positive_int(&*value)};
}

const ObjectHeaderScan::Builder::ParsedValue& ObjectHeaderScan::Builder::parsed_value(
    std::size_t i) {
  auto [it, added] = values_.try_emplace(i);
  if (added) it->second = read_value(object_bytes(i));
  return it->second;
}

std::optional<std::size_t> ObjectHeaderScan::Builder::value_at(std::size_t i) {
  return parsed_value(i).positive;
}

// A stream's /Length, followed by "endstream" after the data starting at `start`. An indirect
// one is read where length_reference.h says, a header before the stream counting only outside
// the streams found so far. `closing` gets the first of the lengths that ends the object instead
// (a stream without "endstream").
std::optional<ObjectHeaderScan::Builder::Landing> ObjectHeaderScan::Builder::landing_length(
    const PDFObject* value, std::size_t start, std::size_t next,
    std::optional<std::size_t>& closing) {
  const auto lands = [&](std::optional<std::size_t> length) -> std::optional<Landing> {
    if (!length) return std::nullopt;
    if (std::optional<std::size_t> at = endstream_at(start, *length)) return Landing{*length, *at};
    if (!closing && closes_object(start, *length, next)) closing = length;
    return std::nullopt;
  };
  const PDFObjRef* ref = value != nullptr ? value->ref_if() : nullptr;
  if (ref == nullptr) return lands(positive_int(value));
  auto it = all_found_.find(ref->objid);
  if (it == all_found_.end()) return std::nullopt;
  return length_by_reference(
      it->second, start, [&](std::size_t k) { return found_[k].start; },
      // Its header is read for this stream.
      [&](std::size_t k) { scan_.touched_ += found_[k].end - found_[k].start; },
      [&](std::size_t k) { return value_at(k); },
      [&](std::size_t k) { return scan_.in_stream_data(found_[k].start); },
      [&](std::size_t pos) { return static_cast<std::size_t>(header_from(pos) - found_.begin()); },
      [&](std::size_t length) { return lands(length); });
}

std::optional<std::size_t> ObjectHeaderScan::Builder::endstream_at(std::size_t start,
                                                                   std::size_t length) {
  std::size_t walked = kEndstream.size();
  std::optional<std::size_t> at =
      endstream_after(data_, start, length, data_.size(), white_, &walked);
  scan_.touched_ += walked;
  return at;
}

// A declared length that ends the object: "endobj" or the next header, where it begins a line,
// follows it (after white space) within the object's bytes, which end at `next`.
bool ObjectHeaderScan::Builder::closes_object(std::size_t start, std::size_t length,
                                              std::size_t next) {
  if (start > next || length > next - start) return false;
  std::size_t walked = 0;
  const std::size_t after = white_.skip(data_, start + length, &walked);
  scan_.touched_ += walked;
  // The next header counts only where it begins a line: "% 12 0 obj" in the data is no object.
  if (after >= next) return after >= data_.size() || (after == next && begins_line_at(after));
  return keyword_at(data_.first(next), after, "endobj");
}

}  // namespace kordune
