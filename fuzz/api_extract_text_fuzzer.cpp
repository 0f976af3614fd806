// Opens arbitrary bytes as a PDF and extracts the text of some of its pages with one worker and
// with three, then reads one page of a page stream over the same bytes and drops the stream.
// The leading byte picks caching, the page selection and maxpages, so one corpus covers them.
// Any outcome is fine except a crash, a hang, a sanitizer report, or texts (or errors) that
// differ between one worker and three.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/api/extract_pages.h"
#include "core/api/extract_text.h"
#include "core/api/stream_registry.h"
#include "core/document/pdf_document.h"

namespace {
constexpr std::size_t kMaxInput = 128 * 1024;

void require(bool condition) {
  if (!condition) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  const std::uint8_t options_byte = data[0];
  const std::span<const std::uint8_t> pdf(data + 1, size - 1);

  kordune::ExtractOptions options;
  options.caching = (options_byte & 1) != 0;
  switch ((options_byte >> 1) & 3) {
    case 1: options.page_numbers = std::vector<std::size_t>{2, 0, 2}; break;
    case 2: options.page_numbers = std::vector<std::size_t>{}; break;
    case 3: options.page_numbers = std::vector<std::size_t>{1}; break;
    default: break;
  }
  options.maxpages = 1 + ((options_byte >> 3) & 7);  // at most 8 pages per input

  kordune::DocumentLimits limits;
  limits.max_decoded_stream_bytes = 1 << 20;
  limits.max_resolve_depth = 16;
  auto doc = kordune::PDFDocument::new_with_cache(
      pdf, "", kordune::cache_capacity(options.caching), limits);
  if (doc) {
    auto one = kordune::extract_text_with_document(*doc, options, 1);
    auto three = kordune::extract_text_with_document(*doc, options, 3);
    require(one.has_value() == three.has_value());
    require(one ? *one == *three : one.error() == three.error());
  }

  if ((options_byte & 0x40) != 0) {
    auto stream = kordune::extract_pages_stream(pdf, options);
    if (stream) (void)stream->next();
  }
  kordune::cancel_and_join_all_streams();
  return 0;
}
