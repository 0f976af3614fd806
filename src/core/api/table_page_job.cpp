#include "core/api/table_page_job.h"

#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "core/api/page_edge_probe.h"
#include "core/api/page_processing.h"
#include "core/converter/base/pdf_table_collector.h"
#include "core/interp/resource_manager.h"
#include "core/layout/table/collect_table_objects.h"
#include "core/layout/table/table_finder.h"
#include "core/utils/stop_flag.h"

namespace kordune {

PdfError geometry_count_mismatch(std::size_t expected, std::size_t got) {
  return PdfError::decode_error(
      fmt::format("geometry count mismatch: expected {}, got {}", expected, got));
}

Result<PageTables> run_table_page_job(PageArena& arena, const PDFPage& page,
                                      std::size_t page_index, const table::PageGeometry& geometry,
                                      const table::TableSettings& settings,
                                      const LAParams& laparams, bool caching,
                                      const PDFDocument* doc, bool probe) {
  // Under Never, or Auto with a "text" strategy, the answer cannot skip the page: no second
  // interpretation then.
  if (probe && table::needs_edge_probe(settings) &&
      table::should_skip_tables(settings, KD_TRY(page_has_edges(page, doc, caching)))) {
    return PageTables{};
  }
  arena.reset();
  PDFResourceManager rsrcmgr = PDFResourceManager::with_caching(caching);
  // Page numbers are signed 32-bit; indices past that range wrap as a cast does.
  PDFTableCollector collector(laparams, static_cast<std::int32_t>(page_index + 1),
                              arena.context());
  const ArenaPage records = KD_TRY(process_page_arena(page, collector, rsrcmgr, doc));
  table::TableObjects objects = table::collect_table_objects_from_arena(records, geometry);
  PageTables tables = table::extract_tables_from_objects(
      std::move(objects.chars), std::move(objects.edges), geometry, settings, arena);
  // A finder told to stop may have left its work unfinished.
  if (page_stopped()) return fail(page_stopped_error());
  return tables;
}

}  // namespace kordune
