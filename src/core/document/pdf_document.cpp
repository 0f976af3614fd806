/*
 * Opens a PDF and answers questions about its cross-reference sections. The four public ways in
 * differ only in how they obtain the bytes; all end in open(), which builds the document, parses
 * it and hands it out as a pointer to const. The accessors then read the sections that parsing
 * stored in xrefs_. Until the merged index is ready, lookups and the fallback test work from those
 * sections directly.
 */
#include "core/document/pdf_document.h"

#include <algorithm>
#include <set>

#include "core/document/font_product_cache.h"
#include "core/document/mapped_file.h"
#include "core/document/object_stream_cache.h"
#include "core/document/xref_reader.h"

namespace kordune {

// Members are initialised in the order the class declares them, so data_ must stay declared before
// extents_ and file_watch_, which are built from it once `data` has been moved away. A capacity of
// 0 also gives the font product cache 0 bytes, while the object stream cache keeps its own limit.
PDFDocument::PDFDocument(Passkey, SharedBytes data, std::size_t capacity,
                         const DocumentLimits& limits)
    : data_(std::move(data)),
      extents_(data_.span()),
      limits_(limits),
      cache_capacity_(capacity),
      cache_(capacity),
      // Kept whether the object cache is on or off: reading the members of an object stream
      // decodes it once instead of once per member.
      objstm_cache_(std::make_unique<ObjectStreamCache>(limits.object_stream_cache_bytes)),
      font_products_(std::make_unique<FontProductCache>(
          capacity == 0 ? 0 : FontProductCache::kDefaultCapacityBytes)),
      file_watch_(watch_map_changes(data_)) {}

// Defined here because the header only forward-declares ObjectStreamCache and FontProductCache,
// and destroying a unique_ptr needs the complete type.
PDFDocument::~PDFDocument() = default;

Result<PDFDocument::Ptr> PDFDocument::new_with_cache(std::span<const std::uint8_t> bytes,
                                                     std::string_view password,
                                                     std::size_t capacity,
                                                     const DocumentLimits& limits) {
  return open(SharedBytes::copy_of(bytes), password, capacity, limits);
}

Result<PDFDocument::Ptr> PDFDocument::new_from_bytes_with_cache(SharedBytes bytes,
                                                                std::string_view password,
                                                                std::size_t capacity,
                                                                const DocumentLimits& limits) {
  return open(std::move(bytes), password, capacity, limits);
}

Result<PDFDocument::Ptr> PDFDocument::new_from_mmap_with_cache(SharedBytes map,
                                                               std::string_view password,
                                                               std::size_t capacity,
                                                               const DocumentLimits& limits) {
  return open(std::move(map), password, capacity, limits);
}

Result<PDFDocument::Ptr> PDFDocument::open_path(const std::string& path,
                                                std::string_view password, std::size_t capacity,
                                                const DocumentLimits& limits) {
  // A failed mapping returns its error here, before any document exists.
  SharedBytes map = KD_TRY(map_file_readonly(path));
  return open(std::move(map), password, capacity, limits);
}

Result<PDFDocument::Ptr> PDFDocument::open(SharedBytes data, std::string_view password,
                                           std::size_t capacity, const DocumentLimits& limits) {
  auto doc = std::make_shared<PDFDocument>(Passkey{}, std::move(data), capacity, limits);
  // The result is held rather than returned at once, so that a changed file is reported ahead of
  // whatever parse error it caused.
  Result<void> parsed = doc->parse(password);
  // Zeros read in place of a vanished part of a mapped file are no part of the file, whatever
  // they parsed as.
  KD_TRY_VOID(doc->check_file_unchanged());
  KD_TRY_VOID(parsed);
  // Reached only after a successful parse; the view is copied into a string the document owns, as
  // the caller's buffer may not outlive it.
  doc->password_ = password;
  return Ptr(std::move(doc));
}

Result<void> PDFDocument::check_file_unchanged() const {
  if (file_watch_.changed()) return fail(file_changed_error());
  return {};
}

std::vector<std::uint32_t> PDFDocument::get_objids() const {
  std::vector<std::uint32_t> ids;
  for (const XRef& xref : xrefs_) {
    for (const auto& entry : xref.offsets) ids.push_back(entry.first);
  }
  // An object may be listed by several sections, and unique() drops only adjacent repeats, hence
  // the sort first: sections listing 3, 1 and 1, 2 give 1, 1, 2, 3 and then 1, 2, 3.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::vector<std::vector<std::uint32_t>> PDFDocument::get_xref_objids() const {
  std::vector<std::vector<std::uint32_t>> out;
  out.reserve(xrefs_.size());
  for (const XRef& xref : xrefs_) {
    // A section without entries still gets its empty list, so position i here matches position i
    // of xrefs_ and of get_trailers().
    std::vector<std::uint32_t>& ids = out.emplace_back();
    ids.reserve(xref.offsets.size());
    for (const auto& entry : xref.offsets) ids.push_back(entry.first);
    std::sort(ids.begin(), ids.end());
  }
  return out;
}

std::vector<Dict> PDFDocument::get_trailers() const {
  std::vector<Dict> out;
  out.reserve(xrefs_.size());
  for (const XRef& xref : xrefs_) out.push_back(xref.trailer);
  return out;
}

bool PDFDocument::all_xrefs_are_fallback() const {
  if (xref_index_ready_) return xref_index_.all_fallback();
  // all_of is true for an empty range, so a document without sections counts as all fallback.
  return std::all_of(xrefs_.begin(), xrefs_.end(), [](const XRef& x) { return x.is_fallback; });
}

// The loop resumes at the count already merged: with 2 sections merged and 3 read, only the one at
// index 2 is added. It changes the mutable chain_index_ without a lock, so this path belongs to
// opening, before xref_index_ready_ is set.
std::span<const XRefIndex::Entry> PDFDocument::entries_of(std::uint32_t objid) const {
  if (xref_index_ready_) return xref_index_.find(objid);
  // While the chain is read: the sections read so far, merged when first needed (sound files
  // look nothing up meanwhile) and then as they come.
  for (std::size_t i = chain_index_.sections(); i < xrefs_.size(); ++i) chain_index_.add(xrefs_[i]);
  return chain_index_.find(objid);
}

std::vector<std::uint32_t> PDFDocument::cached_objids() const {
  // Held while the keys are gathered, so the list is one consistent snapshot of the cache's order.
  std::lock_guard lock(cache_mutex_);
  return cache_.keys();
}

std::size_t PDFDocument::object_stream_cache_bytes() const { return objstm_cache_->bytes(); }

}  // namespace kordune
