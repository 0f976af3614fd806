// One page through the page interpreter into a layout device: the layout result (process_page),
// the table collector's records (process_page_arena), and the standard page job of the drivers.
#pragma once

#include <cstddef>

#include "core/arena/arena_records.h"
#include "core/arena/page_arena.h"
#include "core/converter/base/pdf_page_aggregator.h"
#include "core/converter/base/pdf_table_collector.h"
#include "core/document/pdf_page.h"
#include "core/interp/resource_manager.h"
#include "core/layout/la_params.h"
#include "core/layout/types/item.h"
#include "core/result.h"

namespace kordune {

class PDFDocument;

// Runs `page` through an interpreter over `rsrcmgr` and `device` and returns the analysed page,
// moved out of the device. Fails only when `doc`'s mapped file was found shorter than it was
// (Io "the file changed while it was read"), when memory ran out while the page was processed
// (DecodeError "out of memory while processing the page") or with an error the device met while
// recording (a record limit), or when the stop flag installed on this thread (stop_flag.h) was
// set while the page ran (DecodeError "the call was stopped"); bad page content is absorbed.
// `doc` may be null.
Result<LTPage> process_page(const PDFPage& page, PDFPageAggregator& device,
                            PDFResourceManager& rsrcmgr, const PDFDocument* doc);

// As process_page with the table collector: the page's records, which borrow the collector's
// arena. Fails as process_page does, or with DecodeError "table collector produced no result"
// when no page was collected.
Result<ArenaPage> process_page_arena(const PDFPage& page, PDFTableCollector& collector,
                                     PDFResourceManager& rsrcmgr, const PDFDocument* doc);

// The standard page job: resets `arena`, then lays the page out with a fresh resource manager
// (`caching`) and an aggregator numbering the page `page_index` + 1. A caller that reads only
// the page's items passes TextGroups::kDropped.
Result<LTPage> run_page_job(PageArena& arena, const PDFPage& page, std::size_t page_index,
                            const LAParams& laparams, bool caching, const PDFDocument* doc,
                            TextGroups text_groups = TextGroups::kKept);

}  // namespace kordune
