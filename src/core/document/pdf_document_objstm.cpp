// Object streams: reading a member, and the index of every object stream in the file that finds
// members the cross-reference sections do not list.
#include <fmt/format.h>

#include <limits>

#include "core/document/object_header_scan.h"
#include "core/document/object_stream_cache.h"
#include "core/document/pdf_document.h"
#include "core/parser/pdf_parser.h"

namespace kordune {
namespace {

// /N or /First: present, an integer, not negative.
Result<std::size_t> size_entry(const Dict& attrs, std::string_view key) {
  const PDFObject* value = attrs.get(key);
  if (value == nullptr) return fail(PdfError::syntax_error(fmt::format("missing {} in ObjStm", key)));
  std::int64_t n = KD_TRY(value->as_int());
  if (n < 0) return fail(PdfError::syntax_error(fmt::format("invalid {} in ObjStm: {}", key, n)));
  return static_cast<std::size_t>(n);
}

Result<std::int64_t> next_int(PDFParser& parser) {
  PDFObject object = KD_TRY(parser.parse_object());
  return object.as_int();
}

// Checks the stream's /N and /First against its decoded bytes and reads the member table.
Result<DecodedObjectStream> read_object_stream(const Dict& attrs, std::vector<std::uint8_t> bytes) {
  std::size_t n = KD_TRY(size_entry(attrs, "N"));
  std::size_t first = KD_TRY(size_entry(attrs, "First"));
  if (first > bytes.size()) {
    return fail(PdfError::syntax_error(
        fmt::format("First {} exceeds ObjStm data length {}", first, bytes.size())));
  }
  // Each member needs at least two bytes of header, so /N never sizes anything beyond the data.
  if (n > bytes.size()) {
    return fail(PdfError::syntax_error(
        fmt::format("N {} exceeds ObjStm data length {}", n, bytes.size())));
  }
  DecodedObjectStream decoded;
  decoded.members.reserve(n);
  PDFParser header(std::span<const std::uint8_t>(bytes.data(), first));
  for (std::size_t i = 0; i < n; ++i) {
    std::int64_t objid = KD_TRY(next_int(header));
    std::int64_t offset = KD_TRY(next_int(header));
    if (offset < 0) {
      return fail(PdfError::syntax_error(fmt::format("negative ObjStm object offset: {}", offset)));
    }
    auto relative = static_cast<std::size_t>(offset);
    if (relative > std::numeric_limits<std::size_t>::max() - first) {
      return fail(PdfError::syntax_error(
          fmt::format("ObjStm offset overflow: first {} + offset {}", first, offset)));
    }
    decoded.members.emplace_back(static_cast<std::uint32_t>(objid), first + relative);
  }
  decoded.bytes = std::move(bytes);
  return decoded;
}

}  // namespace

Result<std::shared_ptr<const DecodedObjectStream>> PDFDocument::load_object_stream(
    std::uint32_t stream_objid) const {
  if (auto cached = objstm_cache_->get(stream_objid)) return cached;
  SharedObject object = KD_TRY(getobj_shared(stream_objid));
  const PDFStream* stream = KD_TRY(object->as_stream());
  std::vector<std::uint8_t> bytes = KD_TRY(decode_stream(*stream));
  auto decoded = std::make_shared<const DecodedObjectStream>(
      KD_TRY(read_object_stream(stream->attrs, std::move(bytes))));
  objstm_cache_->insert(stream_objid, decoded);
  return decoded;
}

Result<PDFObject> PDFDocument::parse_object_from_stream(std::uint32_t stream_objid,
                                                        std::size_t index) const {
  std::shared_ptr<const DecodedObjectStream> objstm = KD_TRY(load_object_stream(stream_objid));
  std::size_t n = objstm->members.size();
  if (index >= n) return fail(PdfError::syntax_error(fmt::format("index {} >= N {}", index, n)));
  std::size_t position = objstm->members[index].second;
  if (position > objstm->bytes.size()) {
    return fail(PdfError::syntax_error(fmt::format("ObjStm object offset {} exceeds data length {}",
                                                   position, objstm->bytes.size())));
  }
  PDFParser parser(std::span<const std::uint8_t>(objstm->bytes).subspan(position));
  return parser.parse_object();
}

Result<std::optional<PDFObject>> PDFDocument::find_obj_in_objstms(std::uint32_t objid) const {
  std::shared_ptr<const ObjStmIndex> index;
  {
    std::shared_lock lock(objstm_index_mutex_);
    index = objstm_index_;
  }
  if (!index) {
    index = build_objstm_index();
    std::unique_lock lock(objstm_index_mutex_);
    objstm_index_ = index;
  }
  auto it = index->find(objid);
  if (it == index->end()) return std::optional<PDFObject>();
  PDFObject object = KD_TRY(parse_object_from_stream(it->second.stream_objid, it->second.index));
  return std::optional<PDFObject>(std::move(object));
}

std::shared_ptr<const PDFDocument::ObjStmIndex> PDFDocument::build_objstm_index() const {
  auto index = std::make_shared<ObjStmIndex>();
  scan_object_headers(data_.span(), [&](const ObjectHeaderMatch& m) {
    auto objid = parse_decimal(m.number, std::numeric_limits<std::uint32_t>::max());
    auto genno = parse_decimal(m.generation, std::numeric_limits<std::uint16_t>::max());
    if (!objid || !genno) return;
    auto object = parse_object_at(m.start, true);
    if (!object) return;
    const PDFStream* stream = object->stream_if();
    if (stream == nullptr || !stream->attrs.get("Type") ||
        !stream->attrs.get("Type")->is_name("ObjStm")) {
      return;
    }
    auto bytes = decode_stream_with_objid(*stream, static_cast<std::uint32_t>(*objid),
                                          static_cast<std::uint16_t>(*genno));
    if (!bytes) return;
    const PDFObject* n = stream->attrs.get("N");
    const PDFObject* first = stream->attrs.get("First");
    if (n == nullptr || first == nullptr || !n->int_if() || !first->int_if()) return;
    auto count = static_cast<std::size_t>(*n->int_if());
    auto header_size = static_cast<std::size_t>(*first->int_if());
    if (header_size > bytes->size()) return;
    PDFParser header(std::span<const std::uint8_t>(bytes->data(), header_size));
    // Each pair takes bytes of the header, so the loop ends with the header whatever /N says.
    for (std::size_t i = 0; i < count; ++i) {
      auto member = next_int(header);
      if (!member || !next_int(header)) break;
      index->try_emplace(static_cast<std::uint32_t>(*member),
                         ObjStmMember{static_cast<std::uint32_t>(*objid), i});
    }
  });
  return index;
}

}  // namespace kordune
