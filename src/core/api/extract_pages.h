// The page drivers: a page stream over a fresh opening of raw bytes, and the list of a
// document's analysed pages.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/api/extract_options.h"
#include "core/api/page_stream.h"
#include "core/layout/types/item.h"
#include "core/result.h"

namespace kordune {

class PDFDocument;

// A page stream over a document opened from a copy of `bytes` (the caller's bytes are not
// kept) with the options' password and caching; absent options mean the defaults. Fails with
// SyntaxError "Invalid PDF header" unless the bytes are at least 8 long and start with "%PDF-",
// and with the opener's error when the copy cannot be opened.
Result<PageStream> extract_pages_stream(std::span<const std::uint8_t> bytes,
                                        const std::optional<ExtractOptions>& options);
// The document such a stream reads, with the same checks: the caller can look at it before it
// starts the stream with extract_pages_stream_from_doc.
Result<std::shared_ptr<const PDFDocument>> open_page_stream_copy(
    std::span<const std::uint8_t> bytes, const ExtractOptions& options);

// The selected pages in page order, from a second opening of the bytes `doc` was opened from
// (with the password that opened `doc`, whatever the options' password); the first failing
// page fails the call.
Result<std::vector<LTPage>> extract_pages_with_document(
    const std::shared_ptr<const PDFDocument>& doc, const ExtractOptions& options);

}  // namespace kordune
