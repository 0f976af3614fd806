// The catalog: from the trailers of the cross-reference chain when one of them leads to it, else
// recovered from the whole file (its trailer dictionaries, then its catalog objects, objects
// stored in object streams included).
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/document/object_header_scan.h"
#include "core/document/pdf_document.h"
#include "core/document/xref_reader.h"
#include "core/parser/pdf_parser.h"

namespace kordune {
namespace {

bool contains(std::span<const std::uint8_t> bytes, std::string_view text) {
  return memmem(bytes.data(), bytes.size(), text.data(), text.size()) != nullptr;
}

}  // namespace

bool PDFDocument::has_catalog_type(const Dict& dict) {
  const PDFObject* type = dict.get("Type");
  return type != nullptr && type->is_name("Catalog");
}

bool PDFDocument::has_catalog_type_or_pages(const Dict& dict) {
  return has_catalog_type(dict) || dict.contains("Pages");
}

PDFDocument::FoundDict PDFDocument::find_dict_from_chain_or_scan(const PDFObject& value,
                                                                 FoundDicts& found) const {
  const PDFObjRef* ref = value.ref_if();
  if (ref != nullptr) {
    if (auto it = found.find(ref->objid); it != found.end()) return it->second;
  }
  FoundDict result;
  if (auto resolved = resolve_shared(value); resolved && (*resolved)->dict_if() != nullptr) {
    result.object = *resolved;
  } else if (ref != nullptr) {
    if (std::optional<PDFObject> scanned = lookup_by_scan(ref->objid);
        scanned && scanned->dict_if() != nullptr) {
      result.object = std::make_shared<const PDFObject>(std::move(*scanned));
      result.scanned = true;
    }
  }
  // Each object is looked for once while opening, however many trailers name it.
  if (ref != nullptr) found.emplace(ref->objid, result);
  return result;
}

PDFDocument::SharedObject PDFDocument::take_found_dict(const PDFObject& value,
                                                       const FoundDict& found) {
  const PDFObjRef* ref = value.ref_if();
  if (found.scanned && ref != nullptr) {
    // From now on every lookup of the object gives the dictionary the scan found.
    recovered_objects_[ref->objid] = found.object;
    cache_insert(ref->objid, found.object);
  }
  return found.object;
}

PDFDocument::SharedObject PDFDocument::dict_from_chain_or_scan(const PDFObject& value) {
  FoundDicts found;
  return take_found_dict(value, find_dict_from_chain_or_scan(value, found));
}

std::string PDFDocument::why_unreadable(const PDFObjRef& ref) const {
  auto resolved = resolve_shared(PDFObject(ref));
  if (resolved) {
    return fmt::format("object {} is {}, no dictionary", ref.objid, (*resolved)->type_name());
  }
  // A failed lookup says only that the object was not found: the first place the sections give
  // tells why.
  std::vector<XRefIndex::Entry> scratch;
  std::span<const XRefIndex::Entry> entries = entries_of(ref.objid, scratch);
  if (entries.empty()) return resolved.error().message();
  const XRefEntry& entry = entries.front().entry;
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
    auto object = parse_indirect_at(entry.offset, entries.front().fallback);
    if (!object) return object.error().message();
  }
  return resolved.error().message();
}

bool PDFDocument::read_catalog_and_info(std::optional<CatalogStandIn>& stand_in) {
  bool found = false;
  FoundDicts lookups;
  for (const XRef& xref : xrefs_) {
    if (xref.trailer.empty()) continue;
    if (const PDFObject* root = xref.trailer.get("Root"); root != nullptr && !found) {
      FoundDict object = find_dict_from_chain_or_scan(*root, lookups);
      if (object.object == nullptr) {
        const PDFObjRef* ref = root->ref_if();
        if (ref != nullptr && !unreadable_root_ && !xref.is_fallback) {
          unreadable_root_ = UnreadableRoot{*ref, why_unreadable(*ref)};
        }
      } else if (has_catalog_type_or_pages(*object.object->dict_if())) {
        catalog_ = *take_found_dict(*root, object)->dict_if();
        found = true;
      } else if (!stand_in) {
        // A dictionary that is no catalog is kept only until a better one is found.
        catalog_ = *object.object->dict_if();
        stand_in = CatalogStandIn{*root, object};
      }
    }
    if (const PDFObject* info = xref.trailer.get("Info")) {
      FoundDict object = find_dict_from_chain_or_scan(*info, lookups);
      if (object.object != nullptr) info_.push_back(*take_found_dict(*info, object)->dict_if());
    }
  }
  if (found || !catalog_.empty()) unreadable_root_.reset();
  return found;
}

Result<XRef> PDFDocument::scanned_section() const {
  const ObjectHeaderScan& scan = header_scan();
  XRef section = xref_from_scan(scan);
  if (section.offsets.empty()) return fail(PdfError::no_valid_xref());
  section.trailer = merge_trailer_candidates(find_trailer_candidates(data_.span(), scan),
                                             scan.pdf_header_offset(),
                                             [](const PDFObject&) { return true; });
  return section;
}

bool PDFDocument::recover_catalog() {
  const ObjectHeaderScan& scan = header_scan();
  if (!xrefs_.back().is_fallback) {
    XRef section = xref_from_scan(scan, scanned_members());
    if (section.offsets.empty()) return false;
    xrefs_.push_back(std::move(section));
    xref_index_ = XRefIndex(xrefs_);
  }
  std::vector<TrailerCandidate> candidates = find_trailer_candidates(data_.span(), scan);
  FoundDicts lookups;
  Dict trailer = merge_trailer_candidates(
      candidates, scan.pdf_header_offset(), [&](const PDFObject& root) {
        SharedObject object = find_dict_from_chain_or_scan(root, lookups).object;
        return object != nullptr && has_catalog_type_or_pages(*object->dict_if());
      });
  if (trailer.get("Root") == nullptr) {
    if (std::optional<PDFObjRef> last = find_last_catalog()) {
      trailer.set("Root", PDFObject(*last));
    } else {
      Dict any = merge_trailer_candidates(candidates, scan.pdf_header_offset(),
                                          [](const PDFObject&) { return true; });
      if (const PDFObject* root = any.get("Root")) trailer.set("Root", *root);
    }
  }
  XRef& fallback = xrefs_.back();
  const bool had_info = fallback.trailer.contains("Info");
  fallback.trailer = std::move(trailer);
  bool replaced = false;
  if (const PDFObject* root = fallback.trailer.get("Root")) {
    FoundDict object = find_dict_from_chain_or_scan(*root, lookups);
    if (object.object != nullptr) {
      const Dict& dict = *object.object->dict_if();
      if (has_catalog_type_or_pages(dict) || (catalog_.empty() && !dict.empty())) {
        catalog_ = *take_found_dict(*root, object)->dict_if();
        replaced = true;
      }
    }
  }
  if (const PDFObject* info = fallback.trailer.get("Info"); info != nullptr && !had_info &&
                                                            info_.empty()) {
    FoundDict object = find_dict_from_chain_or_scan(*info, lookups);
    if (object.object != nullptr) info_.push_back(*take_found_dict(*info, object)->dict_if());
  }
  if (!catalog_.empty()) unreadable_root_.reset();
  return replaced;
}

std::optional<PDFObjRef> PDFDocument::find_last_catalog() const {
  const ObjectHeaderScan& scan = header_scan();
  std::shared_ptr<const ObjStmIndex> index = objstm_index();
  std::span<const std::uint8_t> data = data_.span();
  const std::vector<ObjectHeader>& headers = scan.headers();
  std::size_t streams = index ? index->streams.size() : 0;
  // From the end, so the first catalog met is the last one. Only objects whose bytes (up to the
  // next header) name Catalog are parsed.
  for (std::size_t i = headers.size(); i-- > 0;) {
    while (streams > 0 && index->streams[streams - 1].header > i) --streams;
    if (streams > 0 && index->streams[streams - 1].header == i) {
      const ObjStmIndex::Stream& stream = index->streams[streams - 1];
      for (std::size_t k = stream.members.size(); k-- > 0;) {
        auto member = read_stream_member_within(stream.objid, k, stream.members[k]);
        const Dict* dict = member ? member->dict_if() : nullptr;
        if (dict != nullptr && has_catalog_type(*dict)) return PDFObjRef{stream.members[k], 0};
      }
      continue;
    }
    std::span<const std::uint8_t> text = scan.candidate_bytes(data, headers[i].end);
    if (!contains(text, "Catalog")) continue;
    if (std::optional<Dict> dict = dict_within(text); dict && has_catalog_type(*dict)) {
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
