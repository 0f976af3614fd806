// Helpers of the layout-device tests: run a page of a PDF (built with PdfBuilder, or read from
// a file) through PDFPageAggregator, and walk what comes out.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/arena/page_arena.h"
#include "core/converter/base/pdf_page_aggregator.h"
#include "core/document/page_tree.h"
#include "core/document/pdf_document.h"
#include "core/document/pdf_page.h"
#include "core/interp/page_interpreter.h"
#include "core/interp/resource_manager.h"
#include "support/pdf_builder.h"

namespace kordune::converter_test {

// A one-page document: `resources` is the page's resource dictionary (inside << >>), `content`
// its content stream, `page_entries` more entries of the page dictionary (e.g. "/Rotate 90").
inline std::string one_page_pdf(std::string_view content, std::string_view resources = "",
                                std::string_view page_entries = "") {
  testing::PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << ") +
                  std::string(resources) + " >> /Contents 4 0 R " + std::string(page_entries) +
                  " >>");
  b.stream(4, "", content);
  return b.build("/Root 1 0 R");
}

// Resources naming Helvetica /F1 and Courier /F2 (standard fonts, WinAnsi).
inline constexpr std::string_view kStandardFonts =
    "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
    "/WinAnsiEncoding >> /F2 << /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding "
    "/WinAnsiEncoding >> >>";

// The first page of `pdf` through an aggregator over `arena`; fails the test when the document
// or the page cannot be read or the device reports an error.
inline std::optional<LTPage> layout_first_page(PageArena& arena, const std::string& pdf,
                                               std::optional<LAParams> laparams = std::nullopt) {
  const std::vector<std::uint8_t> bytes(pdf.begin(), pdf.end());
  auto doc = PDFDocument::new_with_cache(bytes, "", PDFDocument::kCachingOnCapacity);
  EXPECT_TRUE(doc.has_value());
  if (!doc) return std::nullopt;
  PageIterator pages = PDFPage::create_pages(**doc);
  auto page = pages.next();
  EXPECT_TRUE(page && page->has_value());
  if (!page || !page->has_value()) return std::nullopt;
  arena.reset();
  PDFResourceManager manager(true);
  PDFPageAggregator device(laparams, 1, arena.context());
  PDFPageInterpreter<PDFPageAggregator> interp(manager, device);
  interp.process_page(**page, doc->get());
  auto result = device.get_result();
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message());
  if (!result) return std::nullopt;
  return std::move(**result);
}

// Every character of the tree in item order: figures' children in place, boxes line by line.
inline void for_each_char(const LTLayoutContainer& container,
                          const std::function<void(const LTChar&)>& visit) {
  const auto visit_line = [&](const auto& line) {
    for (const TextLineElement& e : line.elements) {
      if (const LTChar* c = e.get_if<LTChar>()) visit(*c);
    }
  };
  for (const LTItem& item : container.items) {
    if (const LTChar* c = item.get_if<LTChar>()) {
      visit(*c);
    } else if (const LTFigure* f = item.figure()) {
      for_each_char(f->container, visit);
    } else if (const TextBoxType* box = item.get_if<TextBoxType>()) {
      if (const auto* h = box->get_if<LTTextBoxHorizontal>()) {
        for (const auto& line : h->lines) visit_line(line);
      } else if (const auto* v = box->get_if<LTTextBoxVertical>()) {
        for (const auto& line : v->lines) visit_line(line);
      }
    } else if (const TextLineType* line = item.get_if<TextLineType>()) {
      if (const auto* h = line->get_if<LTTextLineHorizontal>()) visit_line(*h);
      if (const auto* v = line->get_if<LTTextLineVertical>()) visit_line(*v);
    }
  }
}

inline std::vector<LTChar> chars_of(const LTPage& page) {
  std::vector<LTChar> out;
  for_each_char(page.container, [&](const LTChar& c) { out.push_back(c); });
  return out;
}

}  // namespace kordune::converter_test
