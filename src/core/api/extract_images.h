// The image driver: the selected pages of a document laid out one after another on the calling
// thread, while every image met inside a figure is written as a file into a directory.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "core/api/extract_options.h"
#include "core/api/selected_pages.h"
#include "core/layout/types/item.h"
#include "core/result.h"

namespace kordune {

class PDFDocument;

// The selected pages in page order, as the page driver gives them, with their images written
// into `output_dir` (created with its missing parents; an existing directory is accepted). One
// image writer serves the whole call, so file numbers run on across pages. Fails with Io when
// the directory cannot be created, and with the enumeration error of a selected page (the
// files written before it stay). An image that cannot be written leaves the page unchanged.
Result<std::vector<LTPage>> extract_pages_with_images_with_document(
    const std::shared_ptr<const PDFDocument>& doc, const ExtractOptions& options,
    const std::filesystem::path& output_dir);

// The image driver over the pages `pages` yields (the document's own, or another source).
Result<std::vector<LTPage>> extract_pages_with_images_from_pages(
    const PDFDocument& doc, SelectedPageIterator pages, const ExtractOptions& options,
    const std::filesystem::path& output_dir);

}  // namespace kordune
