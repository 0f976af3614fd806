// Opens arbitrary bytes as a PDF (with and without the object cache, with low limits), resolves
// every object any section lists, decodes every stream, and reads the object-stream index.
// Any outcome is fine except a crash, a hang or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/document/pdf_document.h"

namespace {
constexpr std::size_t kMaxInput = 256 * 1024;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  // The last byte picks the options, so one corpus covers both cache modes.
  const bool caching = (data[size - 1] & 1) != 0;
  kordune::DocumentLimits limits;
  limits.max_decoded_stream_bytes = 1 << 20;
  limits.max_resolve_depth = 16;
  auto doc = kordune::PDFDocument::new_with_cache(std::span(data, size), "",
                                                  caching ? 1024 : 0, limits);
  if (!doc) return 0;
  const kordune::PDFDocument& d = **doc;
  for (std::uint32_t objid : d.get_objids()) {
    auto object = d.getobj_shared(objid);
    if (!object) continue;
    if (const kordune::PDFStream* stream = (*object)->stream_if()) (void)d.decode_stream(*stream);
    if (const kordune::PDFObjRef* ref = (*object)->ref_if()) (void)d.resolve_shared(**object), (void)ref;
  }
  // Numbers no section lists go through the object-stream index.
  (void)d.getobj_shared(static_cast<std::uint32_t>(size) + 1);
  return 0;
}
