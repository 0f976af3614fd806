// Object resolution: the lookup through the sections, the object cache, reading an indirect
// object at an offset, and decryption of directly stored objects.
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/document/object_header_scan.h"
#include "core/document/pdf_document.h"
#include "core/document/resolution_guard.h"
#include "core/document/xref_reader.h"
#include "core/parser/pdf_parser.h"

namespace kordune {
namespace {

constexpr std::size_t kPreviewBytes = 10;

// The next bytes for an error message: UTF-8 with invalid sequences replaced, quoted, escaped.
std::string preview(std::span<const std::uint8_t> bytes) {
  bytes = bytes.first(std::min(bytes.size(), kPreviewBytes));
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size();) {
    std::uint8_t c = bytes[i];
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool valid = len > 0 && i + len <= bytes.size();
    for (std::size_t k = 1; valid && k < len; ++k) valid = (bytes[i + k] & 0xC0) == 0x80;
    if (!valid) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (len == 1) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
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

bool is_type(const Dict& dict, std::string_view type) {
  const PDFObject* value = dict.get("Type");
  return value != nullptr && value->is_name(type);
}

}  // namespace

Result<PDFDocument::SharedObject> PDFDocument::getobj_shared(std::uint32_t objid) const {
  if (objid == 0) return fail(PdfError::object_not_found(0));
  // Once the mapped file was found shorter than it was, nothing read from it is trusted.
  KD_TRY_VOID(check_file_unchanged());
  ResolutionGuard guard = KD_TRY(ResolutionGuard::enter(this, objid, limits_.max_resolve_depth));
  if (auto it = recovered_objects_.find(objid); it != recovered_objects_.end()) return it->second;
  if (SharedObject cached = cache_get(objid)) return cached;
  object_reads_.fetch_add(1, std::memory_order_relaxed);
  Result<SharedObject> object = lookup_uncached(objid);
  KD_TRY_VOID(check_file_unchanged());  // the lookup may have read where the file ended
  if (!object) return fail(std::move(object).error());
  cache_insert(objid, *object);
  return std::move(*object);
}

// Every entry is checked before it is trusted: an object read at an offset must carry the
// header of the number asked for, and an object-stream member must be listed under it by its
// stream. An entry that fails (another object, no object, an offset past the end, a stream that
// does not list it) sends the lookup to the object-header scan, which finds the object where it
// really is; older sections are tried after that.
Result<PDFDocument::SharedObject> PDFDocument::lookup_uncached(std::uint32_t objid) const {
  std::vector<XRefIndex::Entry> scratch;
  std::span<const XRefIndex::Entry> entries = entries_of(objid, scratch);
  // Objects do not overlap: one the sections place is read only up to the next object they
  // place, so that values that never end (a string never closed) cost no more than their bytes.
  const auto value_end = [this](const XRefEntry& entry, bool fallback) {
    return fallback || !xref_index_ready_ ? SIZE_MAX : xref_index_.next_offset_after(entry.offset);
  };
  bool scanned = false;
  for (const auto& [entry, fallback] : entries) {
    if (entry.in_stream) {
      // Members of object streams were decrypted with their stream as a whole. One the scan
      // found is read, as objects stored directly are, only up to where the next one starts.
      const std::uint32_t stream = entry.stream_objid.value_or(0);
      if (auto object = fallback ? read_stream_member_within(stream, entry.offset, objid)
                                 : read_stream_member(stream, entry.offset, objid)) {
        return std::make_shared<const PDFObject>(std::move(*object));
      }
    } else if (fallback && !scanned_value_closes(entry.offset)) {
      // Not read: its value runs past the next header.
    } else if (auto found = parse_indirect_at(entry.offset, fallback, value_end(entry, fallback));
               found && found->objid == objid) {
      return std::make_shared<const PDFObject>(decrypt_object(
          std::move(found->object), objid, static_cast<std::uint16_t>(entry.genno)));
    }
    if (!scanned && !fallback) {
      scanned = true;
      if (auto object = lookup_by_scan(objid)) {
        return std::make_shared<const PDFObject>(std::move(*object));
      }
    }
  }
  // No section describes the object (a chain cut short, a reference to an object stored only in
  // an object stream): it may still be in the file.
  if (!scanned) {
    if (auto object = lookup_by_scan(objid)) {
      return std::make_shared<const PDFObject>(std::move(*object));
    }
  }
  return fail(PdfError::object_not_found(objid));
}

Result<PDFObject> PDFDocument::getobj(std::uint32_t objid) const {
  SharedObject object = KD_TRY(getobj_shared(objid));
  return PDFObject(*object);
}

Result<PDFDocument::SharedObject> PDFDocument::resolve_shared(const PDFObject& obj) const {
  const PDFObjRef* ref = obj.ref_if();
  if (ref == nullptr) return std::make_shared<const PDFObject>(obj);
  std::vector<std::uint32_t> visited = {ref->objid};
  SharedObject current = KD_TRY(getobj_shared(ref->objid));
  while (const PDFObjRef* next = current->ref_if()) {
    if (std::find(visited.begin(), visited.end(), next->objid) != visited.end()) {
      return fail(circular_reference_error(next->objid));
    }
    visited.push_back(next->objid);
    current = KD_TRY(getobj_shared(next->objid));
  }
  return current;
}

Result<PDFObject> PDFDocument::resolve(const PDFObject& obj) const {
  SharedObject object = KD_TRY(resolve_shared(obj));
  return PDFObject(*object);
}

PDFDocument::SharedObject PDFDocument::cache_get(std::uint32_t objid) const {
  if (cache_capacity_ == 0) return nullptr;
  std::lock_guard lock(cache_mutex_);
  return cache_.get(objid);
}

void PDFDocument::cache_insert(std::uint32_t objid, const SharedObject& object) const {
  if (cache_capacity_ == 0) return;
  std::lock_guard lock(cache_mutex_);
  cache_.insert(objid, object);
}

Result<PDFObject> PDFDocument::parse_object_at(std::size_t offset,
                                               bool force_endstream_search) const {
  IndirectObject found = KD_TRY(parse_indirect_at(offset, force_endstream_search));
  return std::move(found.object);
}

Result<PDFDocument::ObjectHeaderAt> PDFDocument::read_header_at(std::size_t offset) const {
  std::span<const std::uint8_t> file = data_.span();
  if (offset >= file.size()) {
    return fail(PdfError::syntax_error(
        fmt::format("object offset {} exceeds file size {}", offset, file.size())));
  }
  std::span<const std::uint8_t> data = file.subspan(offset);
  auto [objid, used_id] = KD_TRY(read_number(data));
  std::size_t pos = skip_blanks(data, used_id);
  auto [genno, used_gen] = KD_TRY(read_number(data.subspan(pos)));
  pos = skip_blanks(data, pos + used_gen);
  if (!starts_with(data, pos, "obj")) {
    return fail(PdfError::syntax_error(fmt::format("expected 'obj' at offset {}, got {}", offset,
                                                   preview(data.subspan(pos)))));
  }
  return ObjectHeaderAt{objid, genno, offset + skip_blanks(data, pos + 3)};
}

bool PDFDocument::chain_places_dict(std::uint32_t objid) const {
  std::vector<XRefIndex::Entry> scratch;
  std::span<const XRefIndex::Entry> entries = entries_of(objid, scratch);
  if (entries.empty()) return false;
  const XRefEntry& entry = entries.front().entry;
  // A member is checked against its stream's list when it is read.
  if (entry.in_stream) return true;
  auto header = read_header_at(entry.offset);
  if (!header || header->objid != objid) return false;
  std::span<const std::uint8_t> file = data_.span();
  return starts_with(file, skip_blanks(file, header->body), "<<");
}

Result<PDFDocument::IndirectObject> PDFDocument::parse_indirect_at(
    std::size_t offset, bool force_endstream_search, std::size_t value_end) const {
  std::span<const std::uint8_t> file = data_.span();
  auto [objid, genno, body_at] = KD_TRY(read_header_at(offset));
  std::span<const std::uint8_t> value = file.subspan(body_at);
  PDFParser parser(value.first(value_end > body_at ? std::min(value.size(), value_end - body_at) : 0));
  PDFObject object = KD_TRY(parser.parse_object());
  Dict* dict = object.dict_if();
  if (dict == nullptr) return IndirectObject{objid, genno, std::move(object)};

  std::span<const std::uint8_t> rest = value.subspan(parser.tell());
  std::size_t body = skip_blanks(rest, 0);
  if (!starts_with(rest, body, "stream")) return IndirectObject{objid, genno, std::move(object)};
  body += 6;
  if (body < rest.size() && rest[body] == '\r') ++body;
  if (body < rest.size() && rest[body] == '\n') ++body;
  const std::size_t start = file.size() - rest.size() + body;  // absolute offset of the body

  const std::optional<std::size_t> length =
      force_endstream_search ? std::nullopt : declared_length(*dict);
  const std::size_t size = stream_body_size(start, length);
  PDFStream stream(std::move(*dict), data_.slice(start, size));
  return IndirectObject{objid, genno, PDFObject(std::move(stream))};
}

std::optional<std::size_t> PDFDocument::declared_length(const Dict& attrs) const {
  const PDFObject* declared = attrs.get("Length");
  if (declared == nullptr) return std::nullopt;
  auto resolved = resolve_shared(*declared);
  if (!resolved) return std::nullopt;
  const std::int64_t* n = (*resolved)->int_if();
  if (n == nullptr || *n <= 0) return std::nullopt;
  return static_cast<std::size_t>(*n);
}

// A declared length is believed only when "endstream" follows it: one too short would cut the
// data, one too long would swallow the keyword and what comes after. Checking costs a few bytes;
// the search happens only for streams whose length is missing or wrong.
std::size_t PDFDocument::stream_body_size(std::size_t start,
                                          std::optional<std::size_t> length) const {
  std::span<const std::uint8_t> file = data_.span();
  if (length && endstream_follows(file, start, *length)) return *length;
  if (auto found = endstream_after(start)) return *found;
  // No "endstream" anywhere after: a cut-off file. A length that fits is all that is known.
  const std::size_t rest = file.size() - start;
  return length && *length <= rest ? *length : rest;
}

bool PDFDocument::endstream_follows(std::span<const std::uint8_t> file, std::size_t start,
                                    std::size_t length) {
  constexpr std::string_view kEndstream = "endstream";
  if (start > file.size() || length > file.size() - start) return false;
  // The line end before the keyword, and blanks some writers add.
  std::size_t pos = skip_blanks(file, start + length);
  return file.size() - pos >= kEndstream.size() &&
         std::memcmp(file.data() + pos, kEndstream.data(), kEndstream.size()) == 0;
}

std::optional<std::size_t> PDFDocument::find_endstream(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kEndstream = "endstream";
  if (bytes.size() < kEndstream.size()) return std::nullopt;
  const void* hit = memmem(bytes.data(), bytes.size(), kEndstream.data(), kEndstream.size());
  if (hit == nullptr) return std::nullopt;
  auto end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes.data());
  // Only the end-of-line marker that belongs to the keyword goes; binary data may end in blanks.
  if (end >= 2 && bytes[end - 2] == '\r' && bytes[end - 1] == '\n') return end - 2;
  if (end >= 1 && (bytes[end - 1] == '\n' || bytes[end - 1] == '\r')) return end - 1;
  return end;
}

std::optional<std::size_t> PDFDocument::endstream_after(std::size_t start) const {
  constexpr std::string_view kEndstream = "endstream";
  std::span<const std::uint8_t> file = data_.span();
  if (start > file.size() || file.size() - start < kEndstream.size()) return std::nullopt;
  std::shared_ptr<const std::vector<std::size_t>> positions;
  {
    std::lock_guard lock(endstream_mutex_);
    positions = endstream_positions_;
  }
  if (!positions) {
    auto found = std::make_shared<std::vector<std::size_t>>();
    for (std::size_t from = 0; file.size() - from >= kEndstream.size();) {
      const void* hit = memmem(file.data() + from, file.size() - from, kEndstream.data(),
                               kEndstream.size());
      if (hit == nullptr) break;
      found->push_back(static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - file.data()));
      from = found->back() + kEndstream.size();
    }
    std::lock_guard lock(endstream_mutex_);
    endstream_positions_ = found;
    positions = std::move(found);
  }
  auto it = std::lower_bound(positions->begin(), positions->end(), start);
  if (it == positions->end()) return std::nullopt;
  // The same end-of-line rule as find_endstream, never stepping back before `start`.
  std::size_t end = *it - start;
  const std::uint8_t* body = file.data() + start;
  if (end >= 2 && body[end - 2] == '\r' && body[end - 1] == '\n') return end - 2;
  if (end >= 1 && (body[end - 1] == '\n' || body[end - 1] == '\r')) return end - 1;
  return end;
}

const ObjectHeaderScan& PDFDocument::header_scan() const {
  std::call_once(header_scan_once_, [this] {
    header_scan_ = std::make_unique<const ObjectHeaderScan>(data_.span());
    header_scans_built_.fetch_add(1, std::memory_order_relaxed);
  });
  return *header_scan_;
}

bool PDFDocument::scanned_value_closes(std::size_t start) const {
  const ObjectHeaderScan& scan = header_scan();
  const std::optional<std::size_t> index = scan.header_at(start);
  if (!index) return true;
  PDFParser parser(scan.text_of(data_.span(), *index));
  return parser.parse_object().has_value();
}

std::optional<PDFObject> PDFDocument::lookup_by_scan(std::uint32_t objid) const {
  const ObjectHeader* header = header_scan().find(objid);
  // The header scan sees only objects stored directly; members of object streams come from the
  // index of every object stream, each member standing where its stream's header is. With a
  // header found, the index waits for decryption (built before, it would read encrypted
  // streams as they are stored, and keep that).
  std::optional<std::size_t> member_at;
  if (header == nullptr || decryption_ready_) {
    if (std::shared_ptr<const ObjStmIndex> index = objstm_index()) {
      if (auto it = index->members.find(objid); it != index->members.end()) {
        member_at = it->second.position;
      }
    }
  }
  const bool member_first = member_at && (header == nullptr || *member_at > header->start);
  if (member_first) {
    if (auto object = find_obj_in_objstms(objid); object && *object) return std::move(**object);
  }
  if (header != nullptr && scanned_value_closes(header->start)) {
    if (auto found = parse_indirect_at(header->start, true); found && found->objid == objid) {
      return decrypt_object(std::move(found->object), objid,
                            static_cast<std::uint16_t>(header->genno));
    }
  }
  if (!member_first) {
    if (auto object = find_obj_in_objstms(objid); object && *object) return std::move(**object);
  }
  return std::nullopt;
}

PDFObject PDFDocument::decrypt_object(PDFObject obj, std::uint32_t objid,
                                      std::uint16_t genno) const {
  if (security_handler_ == nullptr || encrypt_objid_ == objid) return obj;
  // Containers nest at most as deep as the parser allows; each level recurses once.
  switch (obj.kind()) {
    case PDFObject::Kind::String: {
      std::string_view bytes = *obj.as_string();
      auto plain = security_handler_->decrypt_string(
          objid, genno, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
      return PDFObject::string(std::string(plain.begin(), plain.end()));
    }
    case PDFObject::Kind::Array:
      for (PDFObject& item : *obj.array_if()) item = decrypt_object(std::move(item), objid, genno);
      return obj;
    case PDFObject::Kind::Dict:
      for (auto& entry : *obj.dict_if()) {
        entry.second = decrypt_object(std::move(entry.second), objid, genno);
      }
      return obj;
    case PDFObject::Kind::Stream: {
      PDFStream* stream = obj.stream_if();
      // Cross-reference streams are never encrypted (they are read before decryption exists).
      if (is_type(stream->attrs, "XRef")) return obj;
      for (auto& entry : stream->attrs) {
        entry.second = decrypt_object(std::move(entry.second), objid, genno);
      }
      stream->set_objid(objid, genno);
      stream->set_rawdata_decrypted(
          security_handler_->decrypt_stream(objid, genno, stream->get_rawdata(), stream->attrs));
      return obj;
    }
    default:
      return obj;
  }
}

}  // namespace kordune
