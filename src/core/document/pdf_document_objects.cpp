// Object resolution: the lookup through the sections, the object cache, reading an indirect
// object at an offset, and decryption of directly stored objects.
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "core/document/byte_search.h"
#include "core/document/object_header_scan.h"
#include "core/document/pdf_document.h"
#include "core/document/resolution_guard.h"
#include "core/document/stream_data.h"
#include "core/document/xref_reader.h"
#include "core/parser/blank_bytes.h"
#include "core/parser/pdf_parser.h"

namespace kordune {
namespace {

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
  std::span<const XRefIndex::Entry> entries = entries_of(objid);
  // A lookup that failed before fails again unless the chain being read has given the object
  // entries since; only those are new.
  const std::optional<std::size_t> tried = failed_lookup_entries(objid);
  if (tried && *tried >= entries.size()) return fail(PdfError::object_not_found(objid));
  object_reads_.fetch_add(1, std::memory_order_relaxed);
  const std::size_t cut_short = ResolutionGuard::lookups_cut_short();
  Result<SharedObject> object = lookup_uncached(objid, entries, tried);
  KD_TRY_VOID(check_file_unchanged());  // the lookup may have read where the file ended
  if (!object) {
    // Remembered only when the lookup could look everywhere: one nested in a cycle, or run while
    // this thread builds the index of object streams, may find the object when asked elsewhere.
    if (ResolutionGuard::lookups_cut_short() == cut_short) {
      remember_failed_lookup(objid, entries.size());
    }
    return fail(std::move(object).error());
  }
  cache_insert(objid, *object);
  return std::move(*object);
}

// Every entry is checked before it is trusted: an object read at an offset must carry the
// header of the number and generation asked for, and an object-stream member must be listed
// under it by its stream. An entry that fails (another object, no object, an offset past the
// end, a stream that does not list it) sends the lookup to the object-header scan, which finds
// the object where it really is; older sections are tried after that. Each object is read only
// within its extent.
Result<PDFDocument::SharedObject> PDFDocument::lookup_uncached(
    std::uint32_t objid, std::span<const XRefIndex::Entry> entries,
    std::optional<std::size_t> tried) const {
  // What a failed lookup looked at (its entries and the scan) would fail again.
  bool scanned = tried.has_value();
  const std::size_t first_new = std::min(tried.value_or(0), entries.size());
  for (const auto& [entry, fallback] : entries.subspan(first_new)) {
    entries_tried_.fetch_add(1, std::memory_order_relaxed);
    if (entry.in_stream) {
      // Members of object streams were decrypted with their stream as a whole.
      const std::uint32_t stream = entry.stream_objid.value_or(0);
      if (auto object = read_stream_member(stream, entry.offset, objid)) return std::move(*object);
    } else {
      if (auto found = read_object_at(entry.offset, fallback ? &header_scan() : nullptr,
                                      ExpectedHeader{objid, entry.genno})) {
        return std::make_shared<const PDFObject>(decrypt_object(
            std::move(found->object), objid, static_cast<std::uint16_t>(entry.genno)));
      }
    }
    if (!scanned && !fallback) {
      scanned = true;
      if (auto object = lookup_by_scan(objid)) return std::move(*object);
    }
  }
  // No section describes the object (a chain cut short, a reference to an object stored only in
  // an object stream): it may still be in the file.
  if (!scanned) {
    if (auto object = lookup_by_scan(objid)) return std::move(*object);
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
  SharedObject current = KD_TRY(getobj_shared(ref->objid));
  if (current->ref_if() == nullptr) return current;
  return resolve_chain(ref->objid, std::move(current));
}

// Each link is read once per document: a link a walk has passed gives the chain's end at once.
Result<PDFDocument::SharedObject> PDFDocument::resolve_chain(std::uint32_t first,
                                                             SharedObject current) const {
  if (std::optional<ReferenceChains::End> known = chains_.find(first)) return known->result();
  const std::size_t cut_short = ResolutionGuard::lookups_cut_short();
  std::vector<std::uint32_t> links = {first};
  std::unordered_set<std::uint32_t> walked = {first};
  ReferenceChains::End end;
  for (;;) {
    const std::uint32_t next = current->ref_if()->objid;
    if (std::optional<ReferenceChains::End> known = chains_.find(next)) {
      end = std::move(*known);
      break;
    }
    if (!walked.insert(next).second) {
      end = ReferenceChains::End::loop(next);
      break;
    }
    links.push_back(next);
    Result<SharedObject> object = getobj_shared(next);
    if (!object) {
      // Only a lookup that looked everywhere tells that the object is not there.
      if (object.error().kind() != PdfError::Kind::ObjectNotFound ||
          ResolutionGuard::lookups_cut_short() != cut_short) {
        return fail(std::move(object).error());
      }
      end = ReferenceChains::End::missing(next);
      break;
    }
    current = std::move(*object);
    if (current->ref_if() == nullptr) {
      end = ReferenceChains::End::of_value(std::move(current));
      break;
    }
  }
  // A value stands, as the object cache keeps it. A walk that failed may end in a value when
  // made again if a lookup inside it was cut short, or while the cross-reference chain is read
  // (the sections read next may hold the object).
  if (end.kind == ReferenceChains::End::Kind::Value ||
      (xref_index_ready_ && ResolutionGuard::lookups_cut_short() == cut_short)) {
    end = chains_.store(links, std::move(end));
  }
  return end.result();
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

std::optional<std::size_t> PDFDocument::failed_lookup_entries(std::uint32_t objid) const {
  // Sound files never fail a lookup: they never take the lock.
  if (!any_failed_lookup_.load(std::memory_order_acquire)) return std::nullopt;
  std::lock_guard lock(failed_lookups_mutex_);
  auto it = failed_lookups_.find(objid);
  if (it == failed_lookups_.end()) return std::nullopt;
  return it->second;
}

void PDFDocument::remember_failed_lookup(std::uint32_t objid, std::size_t entries) const {
  std::lock_guard lock(failed_lookups_mutex_);
  failed_lookups_[objid] = entries;
  any_failed_lookup_.store(true, std::memory_order_release);
}

void PDFDocument::forget_failed_lookups() {
  // A chain may end elsewhere now too.
  chains_.clear();
  if (!any_failed_lookup_.load(std::memory_order_acquire)) return;
  std::lock_guard lock(failed_lookups_mutex_);
  failed_lookups_.clear();
}

std::optional<PdfError> PDFDocument::remembered_failed_value(std::size_t at,
                                                             std::size_t end) const {
  std::lock_guard lock(failed_lookups_mutex_);
  auto it = failed_values_.find({at, end});
  if (it == failed_values_.end()) return std::nullopt;
  return it->second;
}

void PDFDocument::remember_failed_value(std::size_t at, std::size_t end,
                                        const PdfError& error) const {
  std::lock_guard lock(failed_lookups_mutex_);
  failed_values_.emplace(std::make_pair(at, end), error);
  any_failed_value_.store(true, std::memory_order_release);
}

Result<PDFObject> PDFDocument::parse_object_at(std::size_t offset,
                                               bool force_endstream_search) const {
  IndirectObject found =
      KD_TRY(read_object_at(offset, nullptr, std::nullopt, force_endstream_search));
  return std::move(found.object);
}

Result<ObjectHeaderAt> PDFDocument::read_header_at(std::size_t offset) const {
  // A position that holds no header is read once, however many entries give it.
  constexpr std::size_t kHeaderOnly = SIZE_MAX;
  if (std::optional<PdfError> failed = value_failed_before(offset, kHeaderOnly)) {
    return fail(std::move(*failed));
  }
  std::size_t examined = 0;
  Result<ObjectHeaderAt> header =
      read_object_header(data_.span(), offset, extents_.white_space(), &examined);
  extents_.count(examined);
  if (!header) remember_failed_value(offset, kHeaderOnly, header.error());
  return header;
}

std::size_t PDFDocument::bytes_touched() const {
  std::size_t total = extents_.bytes_touched();
  if (header_scans_built_.load(std::memory_order_acquire) != 0) {
    total += header_scan_->bytes_touched();
  }
  return total;
}

bool PDFDocument::chain_places_dict(std::uint32_t objid) const {
  std::span<const XRefIndex::Entry> entries = entries_of(objid);
  if (entries.empty()) return false;
  const XRefEntry& entry = entries.front().entry;
  // A member is checked against its stream's list when it is read.
  if (entry.in_stream) return true;
  auto header = read_header_at(entry.offset);
  if (!header || !header->is(objid, entry.genno)) return false;
  std::span<const std::uint8_t> file = data_.span();
  return starts_with(file, skip_blanks(file, header->body), "<<");
}

Result<PDFDocument::IndirectObject> PDFDocument::parse_indirect_at(
    std::size_t offset, std::size_t end, std::optional<ExpectedHeader> expected,
    bool force_endstream_search, bool* stands,
    std::optional<std::optional<std::size_t>>* resolved_length) const {
  bool standing = true;  // the header does not depend on where the object ends
  const auto done = [&](Result<IndirectObject> result) {
    if (stands != nullptr) *stands = standing;
    return result;
  };
  std::span<const std::uint8_t> file = data_.span();
  auto header = read_header_at(offset);
  if (!header) return done(fail(std::move(header).error()));
  const auto [objid, genno, body_at, inside_number] = *header;
  if (expected && !header->is(expected->objid, expected->genno)) {
    if (inside_number) {
      return done(fail(PdfError::syntax_error(
          fmt::format("offset {} is inside a longer object number, not object {} {}", offset,
                      expected->objid, expected->genno))));
    }
    return done(
        fail(PdfError::syntax_error(fmt::format("offset {} holds object {} {}, not {} {}", offset,
                                                objid, genno, expected->objid, expected->genno))));
  }
  end = std::max(body_at, std::min(end, file.size()));
  std::span<const std::uint8_t> value = file.subspan(body_at, end - body_at);
  if (std::optional<PdfError> failed = value_failed_before(body_at, end)) {
    standing = false;
    return done(fail(std::move(*failed)));
  }
  PDFParser parser(value);
  Result<PDFObject> object = parser.parse_object();
  extents_.count(parser.tell());
  // A value that stopped short of the end is all there is; one that ran up to it may go on.
  standing = object && parser.tell() < value.size();
  if (!object) {
    remember_failed_value(body_at, end, object.error());
    return done(fail(std::move(object).error()));
  }
  Dict* dict = object->dict_if();
  if (dict == nullptr) return done(IndirectObject{objid, genno, std::move(*object)});
  const std::span<const std::uint8_t> rest = value.subspan(parser.tell());
  std::optional<std::size_t> data_at = stream_data_start(rest);
  if (!data_at) {
    // Most dictionaries are followed by their "endobj": no stream, its keyword lost or not.
    const std::size_t after = skip_white_space(rest, 0);
    if (!keyword_at(rest, after, "endobj")) data_at = lost_stream_keyword(*dict, rest);
    // Enough bytes follow the dictionary to tell that no "stream" keyword does.
    standing = after + 6 <= rest.size();
  }
  if (!data_at) return done(IndirectObject{objid, genno, std::move(*object)});
  const std::size_t start = body_at + parser.tell() + *data_at;  // absolute offset of the data
  // A read made again within another end reuses the length the first one resolved: resolving
  // it anew at every level of a chain of /Length streams would double the work per level.
  std::optional<std::size_t> length;
  if (resolved_length != nullptr && resolved_length->has_value()) {
    length = **resolved_length;
  } else {
    length = force_endstream_search ? std::nullopt : declared_length(*dict);
    if (resolved_length != nullptr) *resolved_length = length;
  }
  std::size_t walked = 0;  // the check for "endstream" after the declared length
  const bool lands =
      length && endstream_follows(file, start, *length, file.size(), extents_.white_space(), &walked);
  extents_.count(walked + 9);
  if (lands) {
    // A /Length that lands on "endstream": the data are the stream's, whatever they show and
    // whatever offset points into them.
    standing = true;
    PDFStream stream(std::move(*dict), data_.slice(start, *length));
    return done(IndirectObject{objid, genno, PDFObject(std::move(stream))});
  }
  if (stands != nullptr) {
    // The data's end needs a search: the caller reads again within the object's checked extent,
    // so the search covers the object's own bytes only.
    standing = false;
    return done(IndirectObject{objid, genno, PDFObject(PDFStream(std::move(*dict), SharedBytes()))});
  }
  extents_.count(end - std::min(start, end));  // the searches for "endstream" and "endobj"
  const std::size_t size = stream_data_size(file, start, end, length, extents_.white_space(),
                                            &standing, names_pdf_file(*dict));
  PDFStream stream(std::move(*dict), data_.slice(start, size));
  return done(IndirectObject{objid, genno, PDFObject(std::move(stream))});
}

Result<PDFDocument::IndirectObject> PDFDocument::read_object_at(
    std::size_t offset, const ObjectHeaderScan* scan, std::optional<ExpectedHeader> expected,
    bool force_endstream_search) const {
  if (scan != nullptr) {
    return parse_indirect_at(offset, scan->next_start_after(offset), expected,
                             force_endstream_search);
  }
  const ObjectExtents::Bound bound = extents_.next_offset_after(offset);
  bool stands = false;
  std::optional<std::optional<std::size_t>> length;
  Result<IndirectObject> read =
      parse_indirect_at(offset, bound.end, expected, force_endstream_search, &stands, &length);
  if (stands) return read;
  std::size_t end = bound.end;
  if (!extents_.sections_indexed()) {
    // While the chain is read only the sections found so far bound an object (a chain whose
    // /Prev points forward has not given the next one yet): the next object header does too.
    end = std::min(end, header_scan().next_start_after(offset));
  } else if (!bound.known) {
    // The read ran up to an offset not yet checked: the object ends there only when it holds
    // the header its entry promises.
    end = extents_.section_object_end(offset);
  }
  // A stream was left unfinished for this read; any other value that ran up to the same end
  // stands.
  if (end == bound.end && !(read && read->object.stream_if() != nullptr)) return read;
  return parse_indirect_at(offset, end, expected, force_endstream_search, nullptr, &length);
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

const ObjectHeaderScan& PDFDocument::header_scan() const {
  std::call_once(header_scan_once_, [this] {
    header_scan_ = std::make_unique<const ObjectHeaderScan>(data_.span());
    header_scans_built_.fetch_add(1, std::memory_order_release);
  });
  return *header_scan_;
}

std::optional<PDFDocument::SharedObject> PDFDocument::lookup_by_scan(std::uint32_t objid) const {
  const ObjectHeaderScan& scan = header_scan();
  const ObjectHeader* header = scan.find(objid);
  // The header scan sees only objects stored directly; members of object streams come from the
  // index of every object stream, each member standing where its stream's header is. The index
  // waits for decryption: built before, it would read encrypted streams as they are stored, and
  // keep that.
  std::optional<std::size_t> member_at;
  if (decryption_ready_) {
    if (std::shared_ptr<const ObjStmIndex> index = objstm_index()) {
      if (auto it = index->members.find(objid); it != index->members.end()) {
        member_at = it->second.position;
      }
    }
  }
  const bool member_first = member_at && (header == nullptr || *member_at > header->start);
  if (member_first) {
    if (auto object = find_shared_in_objstms(objid); object && *object) return std::move(**object);
  }
  if (header != nullptr) {
    if (auto found = read_object_at(header->start, &scan, ExpectedHeader{objid, header->genno})) {
      return std::make_shared<const PDFObject>(decrypt_object(
          std::move(found->object), objid, static_cast<std::uint16_t>(header->genno)));
    }
  }
  if (member_at && !member_first) {
    if (auto object = find_shared_in_objstms(objid); object && *object) return std::move(**object);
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
