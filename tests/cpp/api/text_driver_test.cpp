// The text driver: page texts in page order, each followed by a form feed; selection and
// enumeration errors; the same text for one worker and for many.
#include "core/api/extract_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "api/driver_fixtures.h"
#include "core/api/result_pipeline.h"
#include "core/api/thread_count.h"
#include "core/document/page_tree.h"

namespace kordune {
namespace {

using api_test::numbered_pages_pdf;
using api_test::open_bytes;
using api_test::pages_pdf;
using api_test::pages_with_errors;
using api_test::text_lines;

TEST(TextDriverTest, EveryPageEndsWithAFormFeed) {
  auto doc = open_bytes(pages_pdf({text_lines({"Hello"}), "", text_lines({"World", "again"})}));
  ASSERT_TRUE(doc);
  auto text = extract_text_with_document(doc, ExtractOptions());
  ASSERT_TRUE(text.has_value()) << text.error().message();
  // A one-box page: the line's text with its line end, the box's newline, the form feed; a
  // page without text gives the form feed alone.
  EXPECT_EQ(*text, "Hello\n\n\f\fWorld\nagain\n\n\f");
}

TEST(TextDriverTest, SelectionAndEmptyDocuments) {
  auto doc =
      open_bytes(pages_pdf({text_lines({"zero"}), text_lines({"one"}), text_lines({"two"})}));
  ASSERT_TRUE(doc);
  ExtractOptions options;
  options.page_numbers = std::vector<std::size_t>{2, 0, 2, 7};
  EXPECT_EQ(extract_text_with_document(doc, options).value_or("?"), "zero\n\n\ftwo\n\n\f");
  options.maxpages = 1;
  EXPECT_EQ(extract_text_with_document(doc, options).value_or("?"), "zero\n\n\f");
  options.page_numbers = std::vector<std::size_t>{};
  EXPECT_EQ(extract_text_with_document(doc, options).value_or("?"), "");

  auto empty = open_bytes(pages_pdf({}));
  ASSERT_TRUE(empty);
  EXPECT_EQ(extract_text_with_document(empty, ExtractOptions()).value_or("?"), "");
}

TEST(TextDriverTest, EnumerationErrors) {
  auto doc =
      open_bytes(pages_pdf({text_lines({"zero"}), text_lines({"one"}), text_lines({"two"})}));
  ASSERT_TRUE(doc);
  const auto run = [&](std::vector<std::size_t> errors, const ExtractOptions& options) {
    auto text = extract_text_from_pages(
        *doc, SelectedPageIterator(pages_with_errors(*doc, errors), options), options, 4);
    return text ? *text : "error: " + text.error().message();
  };
  ExtractOptions only_one;
  only_one.page_numbers = std::vector<std::size_t>{1};
  EXPECT_EQ(run({0}, only_one), "one\n\n\f");
  ExtractOptions first_page;
  first_page.maxpages = 1;
  EXPECT_EQ(run({1}, first_page), "zero\n\n\f");
  // A selected page that cannot be built fails the whole call; no text is returned.
  EXPECT_EQ(run({2}, ExtractOptions()), "error: PDF syntax error: bad page");
}

// The text of `doc` with 1 worker and with many, both through explicit counts and through the
// process's CPU affinity, must be the same bytes.
void expect_same_text_for_any_worker_count(const PDFDocument::Ptr& doc) {
  auto one = extract_text_with_document(doc, ExtractOptions(), 1);
  ASSERT_TRUE(one.has_value()) << one.error().message();
  for (std::size_t threads : {2, 3, 8}) {
    auto many = extract_text_with_document(doc, ExtractOptions(), threads);
    ASSERT_TRUE(many.has_value());
    EXPECT_TRUE(*many == *one) << threads << " workers";
  }
  {
    api_test::AffinityPin pin(1);
    ASSERT_EQ(default_thread_count(), 1u);
    EXPECT_TRUE(extract_text_with_document(doc, ExtractOptions()).value_or("") == *one);
  }
  EXPECT_TRUE(extract_text_with_document(doc, ExtractOptions()).value_or("") == *one);
}

TEST(TextDriverTest, SameTextForAnyNumberOfWorkers) {
  auto built = open_bytes(numbered_pages_pdf(120));
  ASSERT_TRUE(built);
  expect_same_text_for_any_worker_count(built);
  auto text = extract_text_with_document(built, ExtractOptions(), 8);
  ASSERT_TRUE(text.has_value());
  // Page order: page i's heading comes before page i + 1's.
  std::size_t at = 0;
  for (int i = 0; i < 120; ++i) {
    const std::size_t found = text->find("Page " + std::to_string(i) + " heading", at);
    ASSERT_NE(found, std::string::npos) << i;
    at = found;
  }
  EXPECT_EQ(std::count(text->begin(), text->end(), '\f'), 120);

  for (const std::string& path : api_test::installed_documents()) {
    SCOPED_TRACE(path);
    auto doc = PDFDocument::open_path(path, "", PDFDocument::kCachingOnCapacity);
    ASSERT_TRUE(doc.has_value());
    expect_same_text_for_any_worker_count(*doc);
  }
}

// The driver builds each page as a worker reaches it and drops it with its job, so
// however long the document, only the pages in progress are alive at once. Every page carries a
// probe in its resources whose shared bytes count the live copies.
TEST(TextDriverTest, HoldsOnlyThePagesInProgress) {
  auto doc = open_bytes(numbered_pages_pdf(60));
  ASSERT_TRUE(doc);
  const auto reference = extract_text_with_document(doc, ExtractOptions(), 1);
  ASSERT_TRUE(reference.has_value());
  const SharedBytes probe = SharedBytes::copy_of(std::string_view("probe"));
  for (std::size_t threads : {1, 4}) {
    long most_alive = 0;  // the source runs under the feed's lock
    auto pages = std::make_shared<PageIterator>(PDFPage::create_pages(*doc));
    PageSource source = [&most_alive, &probe, pages]() -> std::optional<Result<PDFPage>> {
      most_alive = std::max(most_alive, probe.use_count() - 1);
      std::optional<Result<PDFPage>> item = pages->next();
      if (item && item->has_value()) {
        Dict resources = (*item)->resources;
        resources.set("Probe", PDFObject(PDFStream(Dict(), probe)));
        (*item)->resources = SharedDict(std::move(resources));
      }
      return item;
    };
    auto text = extract_text_from_pages(*doc, SelectedPageIterator(source, ExtractOptions()),
                                        ExtractOptions(), threads);
    ASSERT_TRUE(text.has_value()) << text.error().message();
    EXPECT_TRUE(*text == *reference) << threads << " workers";
    // The pages the window lets wait, and each worker's page with its interpreter's copy of
    // the resources.
    EXPECT_LE(most_alive, static_cast<long>(kWindowPerWorker * threads + 2 * threads + 1))
        << threads << " workers";
  }
}

TEST(TextDriverTest, CachingOffGivesTheSameText) {
  auto doc = open_bytes(numbered_pages_pdf(10));
  ASSERT_TRUE(doc);
  ExtractOptions no_cache;
  no_cache.caching = false;
  EXPECT_EQ(extract_text_with_document(doc, no_cache).value_or("a"),
            extract_text_with_document(doc, ExtractOptions()).value_or("b"));
}

}  // namespace
}  // namespace kordune
