// Opens arbitrary bytes as a PDF and walks its pages: the lazy page iterator (inherited
// attributes, boxes, rotation, content streams), the page index with cached page builds, the
// media-box list and every page label. Any outcome is fine except a crash, a hang or a
// sanitizer report, a page that fails to build (a page always has a media box, its own,
// inherited or the default), a media-box list that disagrees with the built pages, or an
// indexed page whose object does not load as a dictionary of type /Page.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/document/page_index.h"
#include "core/document/page_labels.h"
#include "core/document/page_tree.h"
#include "core/document/pdf_document.h"
#include "core/document/pdf_page.h"

namespace {
constexpr std::size_t kMaxInput = 128 * 1024;
// Pages and labels looked at per input: a declared /Count may be far beyond the file's pages.
constexpr std::size_t kMaxSteps = 2048;

void check_page(const kordune::PDFPage& page, const kordune::PDFDocument& doc) {
  if (!page.mediabox || !page.cropbox) __builtin_trap();
  (void)page.rotate, (void)page.annots, (void)page.resources.size();
  (void)kordune::PDFPage::get_contents(page, doc);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  // The leading byte picks the object cache, so one corpus covers both modes.
  const bool caching = (data[0] & 1) != 0;
  kordune::DocumentLimits limits;
  limits.max_decoded_stream_bytes = 1 << 20;
  limits.max_resolve_depth = 16;
  auto opened = kordune::PDFDocument::new_with_cache(
      std::span(data + 1, size - 1), "",
      kordune::PDFDocument::cache_capacity_for(caching), limits);
  if (!opened) return 0;
  const kordune::PDFDocument& doc = **opened;

  auto pages = kordune::PDFPage::create_pages(doc);
  for (std::size_t n = 0; n < kMaxSteps; ++n) {
    auto step = pages.next();
    if (!step) break;
    if (!*step) __builtin_trap();
    check_page(**step, doc);
  }
  const kordune::PageIndex& index = doc.page_index();
  for (std::size_t i = 0; i < index.len() && i < kMaxSteps; ++i) {
    auto object = doc.getobj_shared(index.pages()[i].objid);
    if (!object) __builtin_trap();
    const kordune::Dict* dict = (*object)->dict_if();
    const kordune::PDFObject* type = dict ? dict->get_any({"Type", "type"}) : nullptr;
    if (type == nullptr || !type->is_name("Page")) __builtin_trap();
  }
  auto boxes = doc.page_mediaboxes();
  if (boxes && boxes->size() != index.len()) __builtin_trap();
  for (std::size_t i = 0; i < index.len() && i < kMaxSteps; ++i) {
    auto page = doc.get_page_cached(i);
    if (!page) continue;  // its object no longer loads
    check_page(**page, doc);
    // Bit for bit, so that a NaN coordinate compares equal to itself.
    if (boxes && std::memcmp(&*(*page)->mediabox, &(*boxes)[i], sizeof(kordune::Rect)) != 0) {
      __builtin_trap();
    }
  }
  // Past the end must be an error, never a page.
  if (doc.get_page_cached(index.len())) __builtin_trap();
  (void)doc.get_page_count();
  if (auto labels = doc.get_page_labels()) {
    for (std::size_t n = 0; n < kMaxSteps && labels->next(); ++n) {
    }
  }
  return 0;
}
