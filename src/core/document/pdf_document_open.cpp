// Opening a document: the cross-reference chain, the fallback scan, decryption set-up, the
// catalog and the info dictionaries.
#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory_resource>
#include <set>
#include <unordered_set>

#include "core/document/byte_search.h"
#include "core/document/document_base.h"
#include "core/document/pdf_document.h"
#include "core/document/xref_reader.h"

namespace kordune {
namespace {

std::optional<std::size_t> int_offset(const Dict& trailer, std::string_view key) {
  const PDFObject* value = trailer.get(key);
  const std::int64_t* number = value != nullptr ? value->int_if() : nullptr;
  if (number == nullptr) return std::nullopt;
  return static_cast<std::size_t>(*number);
}

// `offset` counted from `base`; past the end of any file when it does not fit.
std::size_t past(std::size_t base, std::size_t offset) {
  return offset > SIZE_MAX - base ? SIZE_MAX : base + offset;
}

// The section's offsets counted from the start of the file rather than from `base`.
void rebase(XRef& section, std::size_t base) {
  if (base == 0) return;
  for (auto& [objid, entry] : section.offsets) {
    if (!entry.in_stream) entry.offset = past(base, entry.offset);
  }
}

}  // namespace

Result<void> PDFDocument::parse(std::string_view password) {
  bool chain_ok = false;
  std::optional<std::size_t> startxref;
  if (auto offset = find_startxref(data_.span())) {
    startxref = *offset;
    chain_ok = load_xrefs(*offset);
  }
  xref_data_unusable_ = !chain_ok || xrefs_.empty();
  // A "startxref" that leads nowhere: the file's own sections, found by what they are.
  if (xrefs_.empty()) load_own_sections(startxref);
  if (xrefs_.empty()) {
    // A chain that gives no section is answered by the whole-file scan: its trailer now, for
    // decryption; its objects once decryption is set up, since object streams may be encrypted.
    // (Sections read before a failure stay: objects they do not place rightly are looked for by
    // the scan when needed.)
    if (header_scan().headers().empty()) return fail(PdfError::no_valid_xref());
    XRef& scanned = xrefs_.emplace_back();
    scanned.is_fallback = true;
    scanned.trailer =
        merge_trailer_candidates(trailer_candidates(), header_scan().pdf_header_offset(),
                                 [](const PDFObject&) { return true; });
  } else {
    index_sections();
  }
  KD_TRY_VOID(setup_security(password));
  // Object streams are read decrypted from now on.
  decryption_ready_ = true;
  forget_failed_lookups();
  if (own_sections_at_) {
    // Object streams can be read now: their members after the sections count too.
    XRef newer = objects_after(*own_sections_at_);
    if (!newer.offsets.empty()) {
      xrefs_.insert(xrefs_.begin(), std::move(newer));
      index_sections();
    }
  }
  if (xrefs_.back().is_fallback) {
    Dict trailer = std::move(xrefs_.back().trailer);
    xrefs_.back() = scanned_section();
    xrefs_.back().trailer = std::move(trailer);
    index_sections();
  }
  // Looked for after decryption is set up, since the catalog may be a member of an (encrypted)
  // object stream.
  find_catalog_in_trailers_then_file();
  // The page tree's root must be a dictionary too: when the chain places something else under
  // its number, the scan's object is used. (One the chain does not describe is looked for by
  // the scan when the tree is first read.) Only its bytes are looked at here: the tree is read
  // once, by the first call that needs it, which also finds out when a mapped file has shrunk.
  if (const PDFObject* pages = catalog_.get("Pages");
      pages != nullptr && pages->ref_if() != nullptr &&
      !xref_index_.find(pages->ref_if()->objid).empty() &&
      !chain_places_dict(pages->ref_if()->objid)) {
    FoundDicts lookups;
    if (FoundDict found = find_dict(*pages, lookups); found.object != nullptr) {
      keep_dict(*pages, found);
    }
  }
  // Needed only while opening.
  std::vector<TrailerCandidate>().swap(trailer_candidates_);
  xref_streams_read_.clear();
  trailer_candidates_found_ = false;
  return {};
}

void PDFDocument::index_sections() {
  xref_index_ = XRefIndex(xrefs_);
  xref_index_ready_ = true;
  chain_index_ = ChainIndex();
  extents_.add_section_entries(xref_index_);
  forget_failed_lookups();
}

XRef PDFDocument::scanned_section() const {
  return xref_from_scan(header_scan(), scanned_members());
}

const std::vector<TrailerCandidate>& PDFDocument::trailer_candidates() {
  if (!trailer_candidates_found_) {
    trailer_candidates_ = find_trailer_candidates(data_.span(), header_scan(), extents_);
    trailer_candidates_found_ = true;
  }
  return trailer_candidates_;
}

bool PDFDocument::load_xrefs(std::size_t startxref) {
  // Offsets count from the start of the file, or, when the first section is not found that
  // way, from the "%PDF-" header of the document the section belongs to.
  std::size_t base = 0;
  // The syntax the chain's trailers took, by where it begins: a position inside it is in a
  // trailer's strings (one that never closed takes everything up to its bound), whatever a /Prev
  // or /XRefStm says, and holds no section. So no byte is read for two trailers.
  // The chain's bookkeeping lives on the stack while it is short, as it is in most files.
  std::array<std::byte, 512> bookkeeping;
  std::pmr::monotonic_buffer_resource arena(bookkeeping.data(), bookkeeping.size());
  std::pmr::map<std::size_t, std::size_t> trailer_spans(&arena);
  const auto inside_trailer = [&](std::size_t at) {
    auto it = trailer_spans.upper_bound(at);
    return it != trailer_spans.begin() && at < std::prev(it)->second;
  };
  const auto load = [&](std::size_t at) {
    std::optional<TrailerSpan> span;
    Result<XRef> section = load_xref_at(at, base, &span);
    if (span) trailer_spans.emplace(span->begin, span->end);
    return section;
  };
  auto section = load(startxref);
  if (!section) {
    std::optional<std::size_t> found = find_document_base(
        data_.span(), startxref, [this]() -> const ObjectHeaderScan& { return header_scan(); });
    if (!found) return false;
    base = *found;
    section = load(past(base, startxref));
  }
  std::pmr::set<std::size_t> visited({startxref}, &arena);
  for (;;) {
    // A /Prev that leads to a stream read before, from another offset, ends the chain quietly.
    if (!section) return xref_stream_read_before_;
    rebase(*section, base);
    std::optional<std::size_t> xref_stm = int_offset(section->trailer, "XRefStm");
    std::optional<std::size_t> prev = int_offset(section->trailer, "Prev");
    xrefs_.push_back(std::move(*section));
    // Hybrid files: the stream section after its table, before the older sections.
    if (xref_stm && !visited.count(*xref_stm) &&
        !inside_trailer(past(base, *xref_stm))) {
      if (auto stream = load_xref_stream(past(base, *xref_stm))) {
        rebase(*stream, base);
        xrefs_.push_back(std::move(*stream));
        visited.insert(*xref_stm);
      }
    }
    // A /Prev loop ends quietly, and so does one into a trailer's strings.
    if (!prev || !visited.insert(*prev).second || inside_trailer(past(base, *prev))) break;
    section = load(past(base, *prev));
  }
  return true;
}

Result<XRef> PDFDocument::load_xref_at(std::size_t offset, std::size_t links_base,
                                       std::optional<TrailerSpan>* trailer_span) {
  xref_stream_read_before_ = false;
  if (offset >= data_.size()) {
    return fail(PdfError::syntax_error("xref offset beyond the end of the file"));
  }
  if (!keyword_at(data_.span(), offset, "xref")) return load_xref_stream(offset);
  XRef section = KD_TRY(
      load_traditional_xref(data_.span(), offset, extents_, links_base, trailer_span));
  // The sections' positions bound the objects and trailers read before them.
  extents_.add_section_start(offset);
  return section;
}

Result<XRef> PDFDocument::load_xref_stream(std::size_t offset) {
  // Each cross-reference stream is read once, whichever offsets lead to its object (offsets into
  // a run of zeros before its header all do), and so is each one that fails: keyed by where its
  // object's value starts.
  xref_stream_read_before_ = false;
  auto header = read_header_at(offset);
  if (header) {
    if (auto read = xref_streams_read_.find(header->body); read != xref_streams_read_.end()) {
      if (read->second) return fail(*read->second);
      xref_stream_read_before_ = true;
      return fail(PdfError::syntax_error("cross-reference stream read before"));
    }
  }
  Result<XRef> section = read_xref_stream(offset);
  if (header) {
    xref_streams_read_.emplace(header->body,
                               section ? std::nullopt : std::optional<PdfError>(section.error()));
  }
  return section;
}

Result<XRef> PDFDocument::read_xref_stream(std::size_t offset) {
  PDFObject object = KD_TRY(parse_object_at(offset, false));
  const PDFStream* stream = KD_TRY(object.as_stream());
  XRefStreamLayout layout = KD_TRY(read_xref_stream_layout(stream->attrs));
  extents_.count(stream->get_rawdata().size());
  std::vector<std::uint8_t> decoded = KD_TRY(decode_stream(*stream));
  extents_.add_section_start(offset);
  // A broken filter or cut-off data loses the entries beyond: the objects they described are
  // looked for among the object headers when asked for.
  return xref_from_stream(layout, decoded, stream->attrs);
}

Result<void> PDFDocument::setup_security(std::string_view password) {
  // Every trailer that was read may name the encryption: the sections' in order, then, for a
  // file rebuilt by the scan, each trailer dictionary the scan found, newest first.
  if (xrefs_.size() == 1 && !xrefs_.front().is_fallback &&
      !xrefs_.front().trailer.contains("Encrypt")) {
    return {};  // the common case: one section, not encrypted
  }
  std::vector<const Dict*> trailers;
  for (const XRef& xref : xrefs_) trailers.push_back(&xref.trailer);
  if (xrefs_.back().is_fallback) {
    const std::vector<TrailerCandidate>& candidates = trailer_candidates();
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
      trailers.push_back(&it->dict);
    }
  }
  // Each object is resolved once, however many trailers name it.
  std::unordered_set<std::uint32_t> tried;
  // Why the first /Encrypt that names something could not be set up, when none can.
  std::optional<PdfError> unusable;
  for (const Dict* trailer : trailers) {
    const PDFObject* encrypt = trailer->get("Encrypt");
    if (encrypt == nullptr) continue;
    const PDFObjRef* ref = encrypt->ref_if();
    if (ref != nullptr && !tried.insert(ref->objid).second) continue;
    Result<SharedObject> resolved = resolve_shared(*encrypt);
    if (!resolved) {
      if (resolved.error().kind() != PdfError::Kind::ObjectNotFound) {
        return fail(std::move(resolved).error());
      }
      // A reference to an object the file does not hold is null: no encryption. One whose
      // header stands in the file but whose dictionary cannot be read is encryption that cannot
      // be set up: reading on would give the encrypted bytes as they are.
      if (ref != nullptr && !unusable && header_scan().find(ref->objid) != nullptr) {
        unusable = PdfError::encryption_error(fmt::format(
            "the /Encrypt dictionary (object {}) cannot be read: {}", ref->objid,
            why_unreadable(*ref)));
      }
      continue;
    }
    // A value that is no dictionary (null, a number, a name) describes no encryption.
    const Dict* dict = (*resolved)->dict_if();
    if (dict == nullptr) continue;
    if (ref != nullptr) encrypt_objid_ = ref->objid;
    std::vector<std::string> document_id;
    if (const PDFObject* id = trailer->get("ID")) {
      if (const PDFObject::Array* parts = id->array_if()) {
        for (const PDFObject& part : *parts) {
          if (const std::string* bytes = part.string_if()) document_id.push_back(*bytes);
        }
      }
    }
    security_handler_ = KD_TRY(create_security_handler(*dict, document_id, password));
    return {};
  }
  if (unusable) return fail(std::move(*unusable));
  return {};
}

}  // namespace kordune
