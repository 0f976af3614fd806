// The catalog: from the trailers of the cross-reference chain when one of them leads to it, else
// recovered from the whole file (its trailer dictionaries, then its catalog objects, objects
// stored in object streams included).
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/document/byte_search.h"
#include "core/document/object_header_scan.h"
#include "core/document/pdf_document.h"
#include "core/document/xref_reader.h"
#include "core/parser/pdf_parser.h"

namespace kordune {

bool PDFDocument::has_catalog_type(const Dict& dict) {
  const PDFObject* type = dict.get("Type");
  return type != nullptr && type->is_name("Catalog");
}

bool PDFDocument::has_catalog_type_or_pages(const Dict& dict) {
  return has_catalog_type(dict) || dict.contains("Pages");
}

PDFDocument::FoundDict PDFDocument::find_dict(const PDFObject& value, FoundDicts& found) const {
  const PDFObjRef* ref = value.ref_if();
  if (ref != nullptr) {
    if (auto it = found.find(ref->objid); it != found.end()) return it->second;
  }
  FoundDict result;
  if (auto resolved = resolve_shared(value); resolved && (*resolved)->dict_if() != nullptr) {
    result.object = *resolved;
  } else if (ref != nullptr) {
    if (std::optional<SharedObject> scanned = lookup_by_scan(ref->objid);
        scanned && (*scanned)->dict_if() != nullptr) {
      result.object = std::move(*scanned);
      result.scanned = true;
    }
  }
  // Each object is looked for once per search, however many trailers name it.
  if (ref != nullptr) found.emplace(ref->objid, result);
  return result;
}

const Dict& PDFDocument::keep_dict(const PDFObject& value, const FoundDict& found) {
  const PDFObjRef* ref = value.ref_if();
  if (found.scanned && ref != nullptr) {
    // From now on every lookup of the object gives the dictionary the scan found.
    const bool added = recovered_objects_.insert_or_assign(ref->objid, found.object).second;
    cache_insert(ref->objid, found.object);
    // Chains through the object end where it now leads.
    if (added) chains_.clear();
  }
  return *found.object->dict_if();
}

void PDFDocument::add_info(const PDFObject& info, FoundDicts& found) {
  FoundDict object = find_dict(info, found);
  if (object.object == nullptr) return;
  keep_dict(info, object);
  // Sections that name one dictionary share it.
  info_.push_back(SharedDict::of_object(object.object));
}

std::string PDFDocument::why_unreadable(const PDFObjRef& ref) const {
  auto resolved = resolve_shared(PDFObject(ref));
  if (resolved) {
    return fmt::format("object {} is {}, no dictionary", ref.objid, (*resolved)->type_name());
  }
  // A failed lookup says only that the object was not found: the first place the sections give
  // tells why.
  std::span<const XRefIndex::Entry> entries = entries_of(ref.objid);
  if (entries.empty()) return resolved.error().message();
  const auto& [entry, fallback] = entries.front();
  if (entry.in_stream) {
    const std::uint32_t stream = entry.stream_objid.value_or(0);
    auto member = read_stream_member(stream, entry.offset, ref.objid);
    if (!member) return fmt::format("object stream {}: {}", stream, member.error().message());
  } else {
    auto header = read_header_at(entry.offset);
    if (!header) return header.error().message();
    if (header->objid != ref.objid) {
      return fmt::format("offset {} holds object {}", entry.offset, header->objid);
    }
    auto object = read_object_at(entry.offset, fallback ? &header_scan() : nullptr,
                                 ExpectedHeader{ref.objid, entry.genno});
    if (!object) return object.error().message();
  }
  return resolved.error().message();
}

void PDFDocument::find_catalog_in_trailers_then_file() {
  FoundDicts lookups;
  // The first /Root that leads to a dictionary that is no catalog, taken only when nothing better
  // is found.
  std::optional<std::pair<PDFObject, FoundDict>> other_dict;
  bool found = false;

  // The sections' trailers, newest first.
  for (const XRef& xref : xrefs_) {
    if (const PDFObject* root = xref.trailer.get("Root"); root != nullptr && !found) {
      FoundDict object = find_dict(*root, lookups);
      const Dict* dict = object.object != nullptr ? object.object->dict_if() : nullptr;
      if (dict == nullptr) {
        const PDFObjRef* ref = root->ref_if();
        if (ref != nullptr && !unreadable_root_ && !xref.is_fallback) {
          unreadable_root_ = UnreadableRoot{*ref, why_unreadable(*ref)};
        }
      } else if (has_catalog_type_or_pages(*dict)) {
        catalog_ = keep_dict(*root, object);
        found = true;
      } else if (!other_dict && !dict->empty()) {
        other_dict.emplace(*root, object);
      }
    }
    if (const PDFObject* info = xref.trailer.get("Info")) add_info(*info, lookups);
  }

  // The whole file: the newest trailer dictionary whose /Root leads to a catalog, else the last
  // catalog object, else the newest /Root; kept as the scanned section's trailer.
  if (!found && !xrefs_.back().is_fallback) {
    XRef section = scanned_section();
    if (!section.offsets.empty()) {
      xrefs_.push_back(std::move(section));
      index_sections();
    }
  }
  if (!found && xrefs_.back().is_fallback) {
    const std::vector<TrailerCandidate>& candidates = trailer_candidates();
    Dict trailer = merge_trailer_candidates(
        candidates, header_scan().pdf_header_offset(), [&](const PDFObject& root) {
          SharedObject object = find_dict(root, lookups).object;
          return object != nullptr && has_catalog_type_or_pages(*object->dict_if());
        });
    if (trailer.get("Root") == nullptr) {
      if (std::optional<PDFObjRef> last = find_last_catalog()) {
        trailer.set("Root", PDFObject(*last));
      } else {
        Dict any = merge_trailer_candidates(candidates, header_scan().pdf_header_offset(),
                                            [](const PDFObject&) { return true; });
        if (const PDFObject* root = any.get("Root")) trailer.set("Root", *root);
      }
    }
    XRef& fallback = xrefs_.back();
    const bool had_info = fallback.trailer.contains("Info");
    fallback.trailer = std::move(trailer);
    if (const PDFObject* root = fallback.trailer.get("Root")) {
      FoundDict object = find_dict(*root, lookups);
      const Dict* dict = object.object != nullptr ? object.object->dict_if() : nullptr;
      if (dict != nullptr && has_catalog_type_or_pages(*dict)) {
        catalog_ = keep_dict(*root, object);
        found = true;
      } else if (dict != nullptr && !other_dict && !dict->empty()) {
        other_dict.emplace(*root, object);
      }
    }
    if (const PDFObject* info = fallback.trailer.get("Info");
        info != nullptr && !had_info && info_.empty()) {
      add_info(*info, lookups);
    }
  }

  // The first dictionary a /Root led to.
  if (!found && other_dict) catalog_ = keep_dict(other_dict->first, other_dict->second);
  if (!catalog_.empty()) unreadable_root_.reset();
}

std::optional<PDFObjRef> PDFDocument::find_last_catalog() const {
  const ObjectHeaderScan& scan = header_scan();
  std::shared_ptr<const ObjStmIndex> index = objstm_index();
  std::span<const std::uint8_t> data = data_.span();
  const std::vector<ObjectHeader>& headers = scan.headers();
  extents_.count(data.size());  // the search for "Catalog" in each object
  std::size_t streams = index ? index->streams.size() : 0;
  // From the end, so the first catalog met is the last one. Only objects whose bytes name
  // Catalog are parsed, each within its extent.
  for (std::size_t i = headers.size(); i-- > 0;) {
    while (streams > 0 && index->streams[streams - 1].header > i) --streams;
    if (streams > 0 && index->streams[streams - 1].header == i) {
      const ObjStmIndex::Stream& stream = index->streams[streams - 1];
      for (std::size_t k = stream.members.size(); k-- > 0;) {
        const std::int64_t number = stream.members[k];
        if (!fits_object_number(number)) continue;
        const auto objid = static_cast<std::uint32_t>(number);
        auto member = read_stream_member(stream.objid, k, objid);
        const Dict* dict = member ? (*member)->dict_if() : nullptr;
        if (dict != nullptr && has_catalog_type(*dict)) return PDFObjRef{objid, 0};
      }
      continue;
    }
    const std::span<const std::uint8_t> value = scanned_value(data, scan, i);
    if (!contains_text(value, "Catalog")) continue;
    auto object = parse_indirect_at(headers[i].start, headers[i].end + value.size(),
                                    ExpectedHeader{headers[i].objid, headers[i].genno});
    const Dict* dict = object ? object->object.dict_if() : nullptr;
    if (dict != nullptr && has_catalog_type(*dict)) {
      return PDFObjRef{headers[i].objid, headers[i].genno};
    }
  }
  return std::nullopt;
}

std::vector<std::uint32_t> PDFDocument::scanned_objids() const {
  std::vector<std::uint32_t> objids;
  for (const ObjectHeader& header : header_scan().headers()) objids.push_back(header.objid);
  if (std::shared_ptr<const ObjStmIndex> index = objstm_index()) {
    for (const auto& member : index->members) objids.push_back(member.first);
  }
  std::sort(objids.begin(), objids.end());
  objids.erase(std::unique(objids.begin(), objids.end()), objids.end());
  return objids;
}

std::vector<std::uint32_t> PDFDocument::find_all_objids() const {
  std::vector<std::uint32_t> listed = get_objids();
  std::vector<std::uint32_t> scanned = scanned_objids();
  std::vector<std::uint32_t> objids;
  objids.reserve(listed.size() + scanned.size());
  std::set_union(listed.begin(), listed.end(), scanned.begin(), scanned.end(),
                 std::back_inserter(objids));
  return objids;
}

std::size_t PDFDocument::scanned_object_count() const { return scanned_objids().size(); }

}  // namespace kordune
