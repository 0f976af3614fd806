// The page drivers: the page stream over a document, the stream opened from raw bytes with its
// header check, and the page list of a document (opened again with its own password).
#include "core/api/extract_pages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "api/driver_fixtures.h"
#include "core/api/page_stream.h"

namespace kordune {
namespace {

using api_test::numbered_pages_pdf;
using api_test::open_bytes;
using api_test::page_text;
using api_test::pages_pdf;
using api_test::text_lines;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The pages' ids and texts, or the error's text.
std::string describe(Result<std::vector<LTPage>> pages) {
  // Each page adds its id, a colon and its text, with no separator in between; the form feeds in
  // the expected strings come from page_text.
  if (!pages) return "error: " + pages.error().message();
  std::string out;
  for (const LTPage& page : *pages) out += std::to_string(page.pageid) + ":" + page_text(page);
  return out;
}

TEST(PageStreamTest, PagesInOrderNumberedByIndex) {
  auto doc = open_bytes(numbered_pages_pdf(40));
  ASSERT_TRUE(doc);
  ExtractOptions options;
  // Unsorted, with a duplicate and an index past the end: of the pages 0 to 39, the stream is to
  // deliver 4, 17 and 30, once each and in ascending order.
  options.page_numbers = std::vector<std::size_t>{30, 4, 17, 4, 99};
  auto stream = extract_pages_stream_from_doc(doc, options, 3);
  ASSERT_TRUE(stream.has_value());
  EXPECT_EQ(stream->order(), (std::vector<std::size_t>{4, 17, 30}));
  for (std::size_t index : {4, 17, 30}) {
    auto entry = stream->next();
    ASSERT_TRUE(entry && entry->result.has_value());
    EXPECT_EQ(entry->page_index, index);
    EXPECT_EQ(entry->result->pageid, static_cast<int>(index) + 1);
    EXPECT_NE(page_text(*entry->result).find("Page " + std::to_string(index) + " heading"),
              std::string::npos);
  }
  EXPECT_FALSE(stream->next().has_value());
  // The pages the workers built are in the document's page cache.
  EXPECT_NE(doc->get_cached_page(17), nullptr);
}

TEST(PageStreamTest, SamePagesForAnyNumberOfWorkers) {
  auto doc = open_bytes(numbered_pages_pdf(60));
  ASSERT_TRUE(doc);
  // Reads the whole document with the given number of workers. The number of layout items goes
  // into each string beside the id and the text, so a page with the same text but a different item
  // count is noticed too.
  const auto texts = [&](std::size_t threads) {
    std::vector<std::string> out;
    auto stream = extract_pages_stream_from_doc(doc, ExtractOptions(), threads);
    EXPECT_TRUE(stream.has_value());
    while (auto entry = stream->next()) {
      out.push_back(std::to_string(entry->result->pageid) + page_text(*entry->result) +
                    std::to_string(entry->result->container.items.size()));
    }
    return out;
  };
  const std::vector<std::string> one = texts(1);
  ASSERT_EQ(one.size(), 60u);
  EXPECT_EQ(texts(8), one);
  // The pin stays in scope to the end of the test, and the stream below is opened without a worker
  // count, leaving the choice to the driver; the pages must still equal those of one worker.
  api_test::AffinityPin pin(1);
  std::vector<std::string> pinned;
  auto stream = extract_pages_stream_from_doc(doc, ExtractOptions());
  ASSERT_TRUE(stream.has_value());
  while (auto entry = stream->next()) {
    pinned.push_back(std::to_string(entry->result->pageid) + page_text(*entry->result) +
                     std::to_string(entry->result->container.items.size()));
  }
  EXPECT_EQ(pinned, one);
}

TEST(PageStreamTest, NoSelectedPagesEndsAtOnce) {
  auto doc = open_bytes(numbered_pages_pdf(3));
  ASSERT_TRUE(doc);
  ExtractOptions options;
  // A list that is set but empty selects no page, unlike the unset default, which selects all of
  // them.
  options.page_numbers = std::vector<std::size_t>{};
  auto stream = extract_pages_stream_from_doc(doc, options);
  ASSERT_TRUE(stream.has_value());
  EXPECT_FALSE(stream->next().has_value());
}

TEST(ExtractPagesStreamTest, HeaderCheck) {
  struct Case {
    std::string bytes;
    bool invalid_header;
  };
  // Every case fails to open; the flag tells whether the header check is what stops it. The header
  // has to start at the first byte, so the leading space fails it, while the version after %PDF-
  // need not be digits.
  const Case cases[] = {
      {"%PDF-1.", true},        // seven bytes
      {"", true},
      {"Hello, world", true},
      {" %PDF-1.4 trailing", true},
      {"%PDF-1.4", false},      // eight bytes pass the check and fail in the opener
      {"%PDF-x.y garbage that is no PDF", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto stream = extract_pages_stream(bytes_of(c.bytes), std::nullopt);
    ASSERT_FALSE(stream.has_value());
    const bool header_error = stream.error() == PdfError::syntax_error("Invalid PDF header");
    EXPECT_EQ(header_error, c.invalid_header) << stream.error().message();
  }
}

TEST(ExtractPagesStreamTest, WorksOnItsOwnCopyOfTheBytes) {
  std::vector<std::uint8_t> bytes = bytes_of(numbered_pages_pdf(12));
  ExtractOptions options;
  options.laparams = LAParams();
  // `laparams` is itself optional and has to be set before a member of it can be cleared.
  options.laparams->boxes_flow = std::nullopt;
  auto stream = extract_pages_stream(bytes, options);
  ASSERT_TRUE(stream.has_value());
  // Zeroed before it is freed, because freed memory may keep its old content: a stream still
  // pointing into this buffer could then read the intact PDF and pass unnoticed.
  std::fill(bytes.begin(), bytes.end(), 0);  // the caller's bytes are not kept
  bytes.clear();
  bytes.shrink_to_fit();
  int count = 0;
  while (auto entry = stream->next()) {
    ASSERT_TRUE(entry->result.has_value());
    EXPECT_EQ(entry->result->pageid, ++count);
    // Without a boxes flow no text groups are made.
    EXPECT_FALSE(entry->result->container.groups.has_value());
  }
  EXPECT_EQ(count, 12);
}

TEST(ExtractPagesWithDocumentTest, PagesInOrder) {
  // The middle page has no text but is still listed: it adds "2:" and a form feed, and the page
  // after it keeps id 3.
  auto doc = open_bytes(pages_pdf({text_lines({"zero"}), "", text_lines({"two"})}));
  ASSERT_TRUE(doc);
  EXPECT_EQ(describe(extract_pages_with_document(doc, ExtractOptions())),
            "1:zero\n\n\f2:\f3:two\n\n\f");
  ExtractOptions options;
  options.page_numbers = std::vector<std::size_t>{2};
  EXPECT_EQ(describe(extract_pages_with_document(doc, options)), "3:two\n\n\f");

  auto empty = open_bytes(pages_pdf({}));
  ASSERT_TRUE(empty);
  EXPECT_EQ(describe(extract_pages_with_document(empty, ExtractOptions())), "");
}

TEST(ExtractPagesWithDocumentTest, HeaderAppliesToTheReopenedBytes) {
  // The opener finds the objects behind leading junk; the second opening checks the header.
  auto doc = open_bytes("JUNK\n" + pages_pdf({text_lines({"zero"})}));
  ASSERT_TRUE(doc);
  auto pages = extract_pages_with_document(doc, ExtractOptions());
  ASSERT_FALSE(pages.has_value());
  EXPECT_EQ(pages.error(), PdfError::syntax_error("Invalid PDF header"));
}

TEST(ExtractPagesWithDocumentTest, ReopensWithThePasswordThatOpenedTheDocument) {
  const std::string path =
      std::string(KORDUNE_SOURCE_DIR) + "/tests/data/encrypted/aes-128-r4.pdf";
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened reads as an empty string, so a missing test file stops here.
  ASSERT_FALSE(pdf.empty());
  auto doc = open_bytes(pdf, "user");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->password(), "user");
  // The caller does not pass the password again (the options carry none, or another one).
  for (const char* password : {"", "wrong"}) {
    ExtractOptions options;
    // Neither value is the "user" password, so the text can only come out if the second opening
    // takes the password kept by the document.
    options.password = password;
    EXPECT_EQ(describe(extract_pages_with_document(doc, options)), "1:Secret text\n\n\f");
  }
  // Opening the raw bytes takes the options' password.
  auto stream = extract_pages_stream(bytes_of(pdf), ExtractOptions());
  EXPECT_FALSE(stream.has_value());
}

}  // namespace
}  // namespace kordune
