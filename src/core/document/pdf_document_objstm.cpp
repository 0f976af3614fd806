// Object streams: reading a member, and the index of every object stream in the file that finds
// members the cross-reference sections do not list.
#include <limits>

#include "core/codec/inflate_chain.h"
#include "core/document/object_header_scan.h"
#include "core/document/object_stream_cache.h"
#include "core/document/object_stream_reader.h"
#include "core/document/pdf_document.h"
#include "core/parser/pdf_parser.h"

namespace kordune {

Result<std::shared_ptr<ObjectStreamReader>> PDFDocument::make_object_stream_reader(
    const PDFStream& stream, std::uint32_t objid, std::uint16_t genno) const {
  std::optional<std::size_t> steps = inflate_steps(stream);
  if (steps && *steps > 0) {
    auto chain = std::make_unique<InflateChain>(decrypted_rawdata(stream, objid, genno), *steps,
                                                limits_.max_decoded_stream_bytes);
    return std::make_shared<ObjectStreamReader>(stream.attrs, std::move(chain));
  }
  std::vector<std::uint8_t> bytes = KD_TRY(decode_stream_with_objid(stream, objid, genno));
  return std::make_shared<ObjectStreamReader>(stream.attrs, std::move(bytes));
}

Result<std::shared_ptr<ObjectStreamReader>> PDFDocument::load_object_stream(
    std::uint32_t stream_objid) const {
  if (auto cached = objstm_cache_->get(stream_objid)) return cached;
  SharedObject object = KD_TRY(getobj_shared(stream_objid));
  const PDFStream* stream = KD_TRY(object->as_stream());
  auto reader = KD_TRY(make_object_stream_reader(
      *stream, stream->objid.value_or(0), static_cast<std::uint16_t>(stream->genno.value_or(0))));
  return objstm_cache_->insert(stream_objid, std::move(reader));
}

Result<PDFObject> PDFDocument::parse_object_from_stream(std::uint32_t stream_objid,
                                                        std::size_t index) const {
  std::shared_ptr<ObjectStreamReader> reader = KD_TRY(load_object_stream(stream_objid));
  Result<PDFObject> member = reader->read_member(index);
  objstm_cache_->update(stream_objid);  // it may have decoded more
  return member;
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

// Only the headers of the object streams are needed, so each is decoded as far as its /First.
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
    const PDFObject* n = stream->attrs.get("N");
    const PDFObject* first = stream->attrs.get("First");
    if (n == nullptr || first == nullptr || !n->int_if() || !first->int_if()) return;
    auto reader = make_object_stream_reader(*stream, static_cast<std::uint32_t>(*objid),
                                            static_cast<std::uint16_t>(*genno));
    if (!reader) return;
    std::vector<std::uint32_t> members = (*reader)->member_numbers(
        static_cast<std::size_t>(*n->int_if()), static_cast<std::size_t>(*first->int_if()));
    for (std::size_t i = 0; i < members.size(); ++i) {
      index->try_emplace(members[i], ObjStmMember{static_cast<std::uint32_t>(*objid), i});
    }
  });
  return index;
}

}  // namespace kordune
