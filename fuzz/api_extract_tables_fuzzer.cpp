// Opens arbitrary bytes as a PDF and finds the tables of its first pages through the table
// road: the edge probe and its policy, the table collector, the collection of characters and
// edges within the page area (the whole media box, or its upper half so that objects are
// clipped) and the finder. The leading byte picks the strategies, the probe policy and the
// page area. Any outcome is fine except a crash, a hang, a sanitizer report, or a table whose
// rows differ in length (every row has one slot per column).
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/api/extract_tables.h"
#include "core/document/pdf_document.h"

namespace {
constexpr std::size_t kMaxInput = 128 * 1024;
constexpr std::size_t kMaxPages = 4;
constexpr const char* kStrategies[] = {"lines", "lines_strict", "text", "none"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  const std::uint8_t options = data[0];
  kordune::DocumentLimits limits;
  limits.max_decoded_stream_bytes = 1 << 20;
  limits.max_resolve_depth = 16;
  auto opened = kordune::PDFDocument::new_with_cache(std::span(data + 1, size - 1), "", 1024,
                                                     limits);
  if (!opened) return 0;
  const kordune::PDFDocument& doc = **opened;
  auto boxes = doc.page_mediaboxes();
  if (!boxes) return 0;

  kordune::table::TableSettings settings;
  settings.vertical_strategy = kStrategies[options & 3];
  settings.horizontal_strategy = kStrategies[(options >> 2) & 3];
  settings.probe_policy = static_cast<kordune::table::TableProbePolicy>((options >> 4) % 3);
  const bool crop = (options & 0x40) != 0;
  for (std::size_t i = 0; i < boxes->size() && i < kMaxPages; ++i) {
    const kordune::Rect& m = (*boxes)[i];
    kordune::table::PageGeometry geometry{{m.x0, m.y0, m.x1, m.y1}, m, 0.0, (options & 0x80) != 0};
    if (crop) geometry.page_bbox.bottom = m.y0 + (m.y1 - m.y0) / 2;
    auto page = kordune::PDFPage::get_page_by_index(doc, i);
    if (!page) continue;
    kordune::PageArena arena;
    auto tables = kordune::run_table_page_job(arena, *page, i, geometry, settings,
                                              kordune::LAParams(), true, &doc, crop);
    if (!tables) continue;
    for (const kordune::table::TableRows& table : *tables) {
      for (const kordune::table::TableRow& row : table) {
        if (row.size() != table.front().size()) __builtin_trap();
      }
    }
  }
  return 0;
}
