// Object streams: reading a member, and the index of every object stream in the file that finds
// members the cross-reference sections do not list.
#include <algorithm>
#include <cstring>
#include <limits>

#include "core/codec/inflate_chain.h"
#include "core/document/byte_search.h"
#include "core/document/object_header_scan.h"
#include "core/document/object_stream_cache.h"
#include "core/document/object_stream_reader.h"
#include "core/document/pdf_document.h"
#include "core/document/resolution_guard.h"
#include "core/document/xref_reader.h"
#include "core/parser/pdf_parser.h"

namespace kordune {

Result<std::shared_ptr<ObjectStreamReader>> PDFDocument::make_object_stream_reader(
    const PDFStream& stream, std::uint32_t objid, std::uint16_t genno) const {
  std::optional<std::size_t> steps = inflate_steps(stream);
  if (steps && *steps == 0) {
    // Stored as it is: read in place (decryption, when the document has it, made the copy).
    SharedBytes data = decrypted_rawdata(stream, objid, genno);
    KD_TRY_VOID(check_file_unchanged());
    return std::make_shared<ObjectStreamReader>(stream.attrs, std::move(data));
  }
  if (steps) {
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
  SharedObject member = KD_TRY(read_stream_member(stream_objid, index, std::nullopt));
  return PDFObject(*member);
}

Result<PDFDocument::SharedObject> PDFDocument::read_stream_member(
    std::uint32_t stream_objid, std::size_t index, std::optional<std::uint32_t> objid) const {
  std::shared_ptr<ObjectStreamReader> reader = KD_TRY(load_object_stream(stream_objid));
  const std::size_t parsed = reader->parsed_bytes();
  Result<SharedObject> member = reader->read_member_shared(index, objid);
  extents_.count(reader->parsed_bytes() - std::min(parsed, reader->parsed_bytes()));
  objstm_cache_->update(stream_objid);  // it may have decoded more
  return member;
}

std::optional<bool> PDFDocument::peek_stream_member(
    std::uint32_t stream_objid, std::size_t index, std::uint32_t objid,
    std::optional<bool> (*peek)(std::span<const std::uint8_t>, std::size_t&)) const {
  auto reader = load_object_stream(stream_objid);
  if (!reader) return std::nullopt;
  const std::size_t parsed = (*reader)->parsed_bytes();
  std::optional<bool> answer = (*reader)->peek_member(index, objid, peek);
  extents_.count((*reader)->parsed_bytes() - std::min(parsed, (*reader)->parsed_bytes()));
  objstm_cache_->update(stream_objid);  // it may have decoded more
  return answer;
}

namespace {

// Set while this thread builds an object-stream index: decoding a stream may resolve a /Filter or
// /DecodeParms reference, whose lookup must not start another build.
thread_local const void* building_objstm_index = nullptr;

}  // namespace

Result<std::optional<PDFObject>> PDFDocument::find_obj_in_objstms(std::uint32_t objid) const {
  std::optional<SharedObject> member = KD_TRY(find_shared_in_objstms(objid));
  if (!member) return std::optional<PDFObject>();
  return std::optional<PDFObject>(**member);
}

Result<std::optional<PDFDocument::SharedObject>> PDFDocument::find_shared_in_objstms(
    std::uint32_t objid) const {
  std::shared_ptr<const ObjStmIndex> index = objstm_index();
  if (!index) return std::optional<SharedObject>();
  auto it = index->members.find(objid);
  if (it == index->members.end()) return std::optional<SharedObject>();
  SharedObject object =
      KD_TRY(read_stream_member(it->second.stream_objid, it->second.index, objid));
  return std::optional<SharedObject>(std::move(object));
}

std::shared_ptr<const PDFDocument::ObjStmIndex> PDFDocument::objstm_index() const {
  {
    std::lock_guard lock(objstm_index_mutex_);
    if (objstm_index_) return objstm_index_;
  }
  if (building_objstm_index == this) {
    // A lookup made while this thread builds the index (a stream's /Filter) cannot look there.
    ResolutionGuard::cut_short_lookup();
    return nullptr;
  }
  building_objstm_index = this;
  std::shared_ptr<const ObjStmIndex> built;
  try {
    built = build_objstm_index();
  } catch (...) {
    building_objstm_index = nullptr;
    throw;
  }
  building_objstm_index = nullptr;
  std::lock_guard lock(objstm_index_mutex_);
  if (!objstm_index_) objstm_index_ = std::move(built);
  return objstm_index_;
}

std::vector<ScannedMember> PDFDocument::scanned_members() const {
  std::vector<ScannedMember> members;
  std::shared_ptr<const ObjStmIndex> index = objstm_index();
  if (!index) return members;
  for (const auto& [objid, member] : index->members) {
    members.push_back({objid, member.stream_objid, member.index, member.position});
  }
  std::sort(members.begin(), members.end(), [](const ScannedMember& a, const ScannedMember& b) {
    return a.position < b.position;
  });
  return members;
}

// Every object stream among the scanned headers, with the members its header lists; the last
// stream in file order that lists a member is where the member is looked for. The streams are
// checked as any read of a member checks them (ObjectStreamReader::member_numbers), and each is
// decoded only as far as its header. Only objects whose bytes name ObjStm are parsed, each once
// and within its extent, as a lookup of it reads it.
std::shared_ptr<const PDFDocument::ObjStmIndex> PDFDocument::build_objstm_index() const {
  auto index = std::make_shared<ObjStmIndex>();
  const ObjectHeaderScan& scan = header_scan();
  std::span<const std::uint8_t> data = data_.span();
  extents_.count(data.size());  // the search for "ObjStm" in each object
  for (std::size_t i = 0; i < scan.headers().size(); ++i) {
    const ObjectHeader& header = scan.headers()[i];
    const std::span<const std::uint8_t> value = scanned_value(data, scan, i);
    if (!contains_text(value, "ObjStm")) continue;
    auto object = parse_indirect_at(header.start, header.end + value.size(),
                                    ExpectedHeader{header.objid, header.genno});
    const PDFStream* stream = object ? object->object.stream_if() : nullptr;
    const PDFObject* type = stream != nullptr ? stream->attrs.get("Type") : nullptr;
    if (type == nullptr || !type->is_name("ObjStm")) continue;
    auto reader = make_object_stream_reader(*stream, header.objid,
                                            static_cast<std::uint16_t>(header.genno));
    if (!reader) continue;
    std::vector<std::int64_t> members = (*reader)->member_numbers();
    // A later stream's member replaces an earlier one (a later definition of the object).
    for (std::size_t k = 0; k < members.size(); ++k) {
      if (!fits_object_number(members[k])) continue;
      index->members.insert_or_assign(static_cast<std::uint32_t>(members[k]),
                                      ObjStmMember{header.objid, k, header.start});
    }
    index->streams.push_back({i, header.objid, std::move(members)});
  }
  return index;
}

}  // namespace kordune
