// PageStream: the analysed pages of a document in page order, computed ahead of the consumer
// by a pool of worker threads (an OrderedStream of LTPage).
#pragma once

#include <cstddef>
#include <memory>

#include "core/api/extract_options.h"
#include "core/api/ordered_stream.h"
#include "core/layout/types/item.h"
#include "core/result.h"

namespace kordune {

class PDFDocument;

using PageStream = OrderedStream<LTPage>;

// Starts a page stream over the pages `build_page_order` selects, on default_thread_count()
// workers. The stream's threads share `doc` and keep it alive until they end. Fails with a
// DecodeError when its threads cannot be started.
Result<PageStream> extract_pages_stream_from_doc(std::shared_ptr<const PDFDocument> doc,
                                                 const ExtractOptions& options);

// As above with `threads` workers instead.
Result<PageStream> extract_pages_stream_from_doc(std::shared_ptr<const PDFDocument> doc,
                                                 const ExtractOptions& options,
                                                 std::size_t threads);

}  // namespace kordune
