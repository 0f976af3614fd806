// One page of the table road: the edge probe where its answer matters, the page through the
// table collector into the worker's arena, and the table finder over what was collected.
#pragma once

#include <cstddef>
#include <vector>

#include "core/arena/page_arena.h"
#include "core/document/pdf_page.h"
#include "core/layout/la_params.h"
#include "core/layout/table/table.h"
#include "core/layout/table/table_settings.h"
#include "core/result.h"

namespace kordune {

class PDFDocument;

// The tables of one page: a list of tables, each a list of rows of optional cell texts.
using PageTables = std::vector<table::TableRows>;

// The message of a geometry list that does not fit the pages it is for.
PdfError geometry_count_mismatch(std::size_t expected, std::size_t got);

// The tables of `page` (numbered `page_index` + 1), read within `geometry`. With `probe` the
// probe policy of `settings` may skip the page (an empty list); the probe runs only when its
// answer can change that decision. Resets `arena`; the result owns its texts. Fails with the
// probe's or the collector's error.
Result<PageTables> run_table_page_job(PageArena& arena, const PDFPage& page,
                                      std::size_t page_index, const table::PageGeometry& geometry,
                                      const table::TableSettings& settings,
                                      const LAParams& laparams, bool caching,
                                      const PDFDocument* doc, bool probe);

}  // namespace kordune
