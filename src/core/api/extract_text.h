// The text driver: a document's text, its pages laid out and rendered on worker threads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "core/api/extract_options.h"
#include "core/api/selected_pages.h"
#include "core/result.h"

namespace kordune {

class PDFDocument;

// The text of the selected pages in page order, each page's text followed by "\f". An
// enumeration error at a selected page is the call's error, whatever the pages before it gave;
// otherwise the first failing page in page order fails it. Pages are built as the workers reach
// them and dropped once laid out, so the call holds only the pages in progress and the texts
// waiting for an earlier page. Runs on default_thread_count() workers, which have ended when
// the call returns; the text is the same for any number of workers.
Result<std::string> extract_text_with_document(const std::shared_ptr<const PDFDocument>& doc,
                                               const ExtractOptions& options);
// As above with `threads` workers instead.
Result<std::string> extract_text_with_document(const std::shared_ptr<const PDFDocument>& doc,
                                               const ExtractOptions& options,
                                               std::size_t threads);

// The text driver over the pages `pages` yields (the document's own, or another source).
Result<std::string> extract_text_from_pages(const PDFDocument& doc, SelectedPageIterator pages,
                                            const ExtractOptions& options, std::size_t threads);

}  // namespace kordune
