// Opens arbitrary bytes as a PDF and runs its first pages through the layout devices: the page
// aggregator with layout analysis (materialised records, lines, boxes and, when the options
// byte asks, the reading-order hierarchy) and the table collector, over one page arena reset
// between pages. Every page the interpreter runs must give a result and no device error, and
// figures nest no deeper than forms may.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/arena/page_arena.h"
#include "core/converter/base/pdf_page_aggregator.h"
#include "core/converter/base/pdf_table_collector.h"
#include "core/document/page_tree.h"
#include "core/document/pdf_document.h"
#include "core/interp/page_interpreter.h"
#include "core/interp/resource_manager.h"

namespace {
constexpr std::size_t kMaxInput = 256 * 1024;
constexpr std::size_t kMaxPages = 4;
constexpr kordune::InterpreterLimits kLimits{
    .max_gstack_depth = 64, .max_gstack_bytes = 1 << 16, .max_path_segments = 4096};

void require(bool condition) {
  if (!condition) __builtin_trap();
}

std::size_t figure_depth(const kordune::LTLayoutContainer& c, std::size_t depth) {
  std::size_t deepest = depth;
  for (const kordune::LTItem& item : c.items) {
    if (const kordune::LTFigure* f = item.figure()) {
      require(depth < kordune::PDFLayoutAnalyzer::kMaxFigureDepth);
      deepest = std::max(deepest, figure_depth(f->container, depth + 1));
    }
  }
  return deepest;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  // The options byte: object cache, boxes flow, vertical text, and the table collector.
  const std::uint8_t options = data[0];
  kordune::DocumentLimits limits;
  limits.max_decoded_stream_bytes = 1 << 20;
  auto opened = kordune::PDFDocument::new_with_cache(
      std::span(data + 1, size - 1), "",
      kordune::PDFDocument::cache_capacity_for((options & 1) != 0), limits);
  if (!opened) return 0;
  const kordune::PDFDocument& doc = **opened;
  kordune::LAParams params;
  if (options & 2) params.boxes_flow.reset();
  params.detect_vertical = (options & 4) != 0;

  kordune::PageArena arena;
  kordune::PageIterator pages = kordune::PDFPage::create_pages(doc);
  for (std::size_t n = 0; n < kMaxPages; ++n) {
    auto page = pages.next();
    if (!page) break;
    if (!*page) continue;
    arena.reset();
    kordune::PDFResourceManager manager(true);
    if (options & 8) {
      kordune::PDFTableCollector device(params, 1, arena.context());
      kordune::PDFPageInterpreter<kordune::PDFTableCollector> interp(manager, device, kLimits);
      interp.process_page(**page, &doc);
      require(device.status().has_value() && device.take_result().has_value());
      continue;
    }
    kordune::PDFPageAggregator device(params, 1, arena.context());
    kordune::PDFPageInterpreter<kordune::PDFPageAggregator> interp(manager, device, kLimits);
    interp.process_page(**page, &doc);
    auto result = device.get_result();
    require(result.has_value());
    (void)figure_depth((*result)->container, 0);
  }
  return 0;
}
