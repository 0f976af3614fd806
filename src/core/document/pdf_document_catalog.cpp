// The catalog: from the trailers of the cross-reference chain when one of them leads to it, else
// recovered from the whole file (its trailer dictionaries, then its catalog objects, objects
// stored in object streams included).
#include <algorithm>
#include <cstring>

#include "core/document/object_header_scan.h"
#include "core/document/pdf_document.h"
#include "core/document/xref_reader.h"
#include "core/parser/pdf_parser.h"

namespace kordune {
namespace {

bool contains(std::span<const std::uint8_t> bytes, std::string_view text) {
  return memmem(bytes.data(), bytes.size(), text.data(), text.size()) != nullptr;
}

bool is_catalog_object(const PDFObject& object) {
  const Dict* dict = object.dict_if();
  const PDFObject* type = dict != nullptr ? dict->get("Type") : nullptr;
  return type != nullptr && type->is_name("Catalog");
}

}  // namespace

bool PDFDocument::is_catalog_dict(const Dict& dict) {
  const PDFObject* type = dict.get("Type");
  return (type != nullptr && type->is_name("Catalog")) || dict.contains("Pages");
}

PDFDocument::SharedObject PDFDocument::dict_from_chain_or_scan(const PDFObject& value) {
  if (auto resolved = resolve_shared(value); resolved && (*resolved)->dict_if() != nullptr) {
    return *resolved;
  }
  const PDFObjRef* ref = value.ref_if();
  if (ref == nullptr) return nullptr;
  std::optional<PDFObject> scanned = lookup_by_scan(ref->objid);
  if (!scanned || scanned->dict_if() == nullptr) return nullptr;
  auto shared = std::make_shared<const PDFObject>(std::move(*scanned));
  recovered_objects_[ref->objid] = shared;
  cache_insert(ref->objid, shared);
  return shared;
}

bool PDFDocument::read_catalog_and_info() {
  bool found = false;
  for (const XRef& xref : xrefs_) {
    if (xref.trailer.empty()) continue;
    if (const PDFObject* root = xref.trailer.get("Root"); root != nullptr && !found) {
      if (SharedObject object = dict_from_chain_or_scan(*root)) {
        const Dict& dict = *object->dict_if();
        // A dictionary that is no catalog is kept only until a better one is found.
        if (is_catalog_dict(dict)) {
          catalog_ = dict;
          found = true;
        } else if (catalog_.empty()) {
          catalog_ = dict;
        }
      }
    }
    if (const PDFObject* info = xref.trailer.get("Info")) {
      if (SharedObject object = dict_from_chain_or_scan(*info)) info_.push_back(*object->dict_if());
    }
  }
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

void PDFDocument::recover_catalog() {
  const ObjectHeaderScan& scan = header_scan();
  if (!xrefs_.back().is_fallback) {
    XRef section = xref_from_scan(scan, scanned_members());
    if (section.offsets.empty()) return;
    xrefs_.push_back(std::move(section));
    xref_index_ = XRefIndex(xrefs_);
  }
  std::vector<TrailerCandidate> candidates = find_trailer_candidates(data_.span(), scan);
  Dict trailer = merge_trailer_candidates(
      candidates, scan.pdf_header_offset(), [this](const PDFObject& root) {
        SharedObject object = dict_from_chain_or_scan(root);
        return object != nullptr && is_catalog_dict(*object->dict_if());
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
  if (const PDFObject* root = fallback.trailer.get("Root")) {
    if (SharedObject object = dict_from_chain_or_scan(*root)) {
      const Dict& dict = *object->dict_if();
      if (is_catalog_dict(dict) || (catalog_.empty() && !dict.empty())) catalog_ = dict;
    }
  }
  if (const PDFObject* info = fallback.trailer.get("Info"); info != nullptr && !had_info &&
                                                            info_.empty()) {
    if (SharedObject object = dict_from_chain_or_scan(*info)) info_.push_back(*object->dict_if());
  }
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
        auto member = read_stream_member(stream.objid, k, stream.members[k]);
        if (member && is_catalog_object(*member)) return PDFObjRef{stream.members[k], 0};
      }
      continue;
    }
    if (!contains(scan.text_of(data, i), "Catalog")) continue;
    PDFParser parser(data.subspan(headers[i].end));
    if (auto object = parser.parse_object(); object && is_catalog_object(*object)) {
      return PDFObjRef{headers[i].objid, headers[i].genno};
    }
  }
  return std::nullopt;
}

std::vector<std::uint32_t> PDFDocument::find_all_objids() const {
  std::vector<std::uint32_t> objids = get_objids();
  for (const ObjectHeader& header : header_scan().headers()) objids.push_back(header.objid);
  if (std::shared_ptr<const ObjStmIndex> index = objstm_index()) {
    for (const auto& member : index->members) objids.push_back(member.first);
  }
  std::sort(objids.begin(), objids.end());
  objids.erase(std::unique(objids.begin(), objids.end()), objids.end());
  return objids;
}

std::size_t PDFDocument::scanned_object_count() const {
  std::vector<std::uint32_t> objids;
  for (const ObjectHeader& header : header_scan().headers()) objids.push_back(header.objid);
  if (std::shared_ptr<const ObjStmIndex> index = objstm_index()) {
    for (const auto& member : index->members) objids.push_back(member.first);
  }
  std::sort(objids.begin(), objids.end());
  return static_cast<std::size_t>(std::unique(objids.begin(), objids.end()) - objids.begin());
}

}  // namespace kordune
