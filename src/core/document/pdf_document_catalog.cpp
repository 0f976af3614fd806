// The catalog of a file whose trailers name none: the last object in file order whose dictionary
// has /Type /Catalog, among the objects stored directly and the members of object streams.
#include <cstring>
#include <limits>

#include "core/document/object_header_scan.h"
#include "core/document/object_stream_reader.h"
#include "core/document/pdf_document.h"
#include "core/parser/pdf_parser.h"

namespace kordune {
namespace {

struct HeaderSpot {
  std::size_t start = 0;  // the object number's first digit
  std::size_t end = 0;    // just past "obj"
  std::uint32_t objid = 0;
  std::uint32_t genno = 0;
};

bool contains(std::span<const std::uint8_t> bytes, std::string_view text) {
  return memmem(bytes.data(), bytes.size(), text.data(), text.size()) != nullptr;
}

bool is_catalog(const PDFObject& object) {
  const Dict* dict = object.dict_if();
  const PDFObject* type = dict != nullptr ? dict->get("Type") : nullptr;
  return type != nullptr && type->is_name("Catalog");
}

}  // namespace

std::optional<PDFObjRef> PDFDocument::find_last_catalog() const {
  std::span<const std::uint8_t> data = data_.span();
  std::vector<HeaderSpot> headers;
  scan_object_headers(data, [&](const ObjectHeaderMatch& m) {
    auto objid = parse_decimal(m.number, std::numeric_limits<std::uint32_t>::max());
    auto genno = parse_decimal(m.generation, std::numeric_limits<std::uint32_t>::max());
    if (!objid || !genno) return;
    headers.push_back({m.start, m.end, static_cast<std::uint32_t>(*objid),
                       static_cast<std::uint32_t>(*genno)});
  });
  // From the end, so the first catalog met is the last one. Only objects whose bytes (up to the
  // next header) name Catalog or ObjStm are parsed.
  for (std::size_t i = headers.size(); i-- > 0;) {
    const HeaderSpot& header = headers[i];
    std::size_t next = i + 1 < headers.size() ? headers[i + 1].start : data.size();
    std::span<const std::uint8_t> text = data.subspan(header.end, next - header.end);
    if (contains(text, "Catalog")) {
      PDFParser parser(data.subspan(header.end));
      if (auto object = parser.parse_object(); object && is_catalog(*object)) {
        return PDFObjRef{header.objid, header.genno};
      }
    }
    if (contains(text, "ObjStm")) {
      if (auto member = last_catalog_member(header.start, header.objid, header.genno)) {
        return PDFObjRef{*member, 0};
      }
    }
  }
  return std::nullopt;
}

std::optional<std::uint32_t> PDFDocument::last_catalog_member(std::size_t offset,
                                                              std::uint32_t objid,
                                                              std::uint32_t genno) const {
  auto object = parse_object_at(offset, true);
  const PDFStream* stream = object ? object->stream_if() : nullptr;
  if (stream == nullptr || !stream->attrs.get("Type") ||
      !stream->attrs.get("Type")->is_name("ObjStm")) {
    return std::nullopt;
  }
  const PDFObject* n = stream->attrs.get("N");
  const PDFObject* first = stream->attrs.get("First");
  if (n == nullptr || first == nullptr || !n->int_if() || !first->int_if() ||
      *n->int_if() < 0 || *first->int_if() < 0) {
    return std::nullopt;
  }
  auto reader = make_object_stream_reader(*stream, objid, static_cast<std::uint16_t>(genno));
  if (!reader) return std::nullopt;
  std::vector<std::uint32_t> members = (*reader)->member_numbers(
      static_cast<std::size_t>(*n->int_if()), static_cast<std::size_t>(*first->int_if()));
  for (std::size_t k = members.size(); k-- > 0;) {
    if (auto member = (*reader)->read_member(k); member && is_catalog(*member)) return members[k];
  }
  return std::nullopt;
}

}  // namespace kordune
