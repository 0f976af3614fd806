// Helpers shared by the page tests: opening built files and summarising page walks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/document/page_tree.h"
#include "core/document/pdf_document.h"
#include "support/pdf_builder.h"

namespace kordune::page_testing {

inline PDFDocument::Ptr open_pdf(std::string_view pdf, std::size_t capacity = 1024) {
  auto doc = PDFDocument::new_with_cache(testing::to_bytes(pdf), "", capacity);
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message());
  return doc ? *doc : nullptr;
}

// One entry per step of the page iterator: the page's object number, or the error's text.
inline std::vector<std::string> walk(const PDFDocument& doc) {
  std::vector<std::string> out;
  PageIterator pages = PDFPage::create_pages(doc);
  while (auto page = pages.next()) {
    out.push_back(*page ? std::to_string((*page)->pageid) : page->error().message());
  }
  return out;
}

// A file whose catalog is object 1 with `catalog_entries` and whose other objects are given.
inline std::string pdf_with(std::string_view catalog_entries,
                            std::vector<std::pair<std::uint32_t, std::string>> objects) {
  testing::PdfBuilder builder;
  builder.object(1, "<< /Type /Catalog " + std::string(catalog_entries) + " >>");
  for (const auto& [num, body] : objects) builder.object(num, body);
  return builder.build("/Root 1 0 R");
}

}  // namespace kordune::page_testing
