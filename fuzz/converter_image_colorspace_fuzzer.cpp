// Opens arbitrary bytes as a PDF and names every object as an image's colour space, with and
// without the document: references (and cycles of them, through ICC profiles' alternates) must
// end, and resolving only inserts names, so the names without the document come in the same
// order among those with it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/converter/base/image_colorspace.h"
#include "core/document/pdf_document.h"

namespace {
constexpr std::size_t kMaxInput = 64 * 1024;
constexpr std::size_t kMaxObjects = 256;

bool is_subsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  std::size_t i = 0;
  for (const std::string& name : whole) i += i < part.size() && part[i] == name ? 1 : 0;
  return i == part.size();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  kordune::DocumentLimits limits;
  limits.max_decoded_stream_bytes = 1 << 20;
  limits.max_resolve_depth = 16;
  auto doc = kordune::PDFDocument::new_with_cache(std::span(data, size), "", 1024, limits);
  if (!doc) return 0;
  const kordune::PDFDocument& d = **doc;
  std::size_t seen = 0;
  for (std::uint32_t objid : d.get_objids()) {
    if (++seen > kMaxObjects) break;
    const kordune::PDFObject ref(kordune::PDFObjRef{objid, 0});
    auto object = d.getobj_shared(objid);
    if (!object) continue;
    const std::vector<std::string> plain = kordune::image_colorspace_names(object->get(), nullptr);
    const std::vector<std::string> resolved = kordune::image_colorspace_names(object->get(), &d);
    if (!is_subsequence(plain, resolved)) __builtin_trap();
    // Given by reference, the space names as its object does.
    if (kordune::image_colorspace_names(&ref, &d) != resolved) __builtin_trap();
    if (!kordune::image_colorspace_names(&ref, nullptr).empty()) __builtin_trap();
  }
  return 0;
}
