// Documents that declare pages none of which can be read: every whole-document driver fails with
// the reason instead of giving an empty result, unless the selection names no declared page;
// a document that declares no page still gives an empty result.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/driver_fixtures.h"
#include "core/api/extract_images.h"
#include "core/api/extract_pages.h"
#include "core/api/extract_tables.h"
#include "core/api/extract_text.h"
#include "core/api/page_stream.h"
#include "core/api/table_stream.h"

namespace kordune {
namespace {

namespace fs = std::filesystem;
using api_test::open_bytes;
using Numbers = std::optional<std::vector<std::size_t>>;

// A document whose root /Pages node is `root` and which holds no page object.
std::string pageless_pdf(const std::string& root) {
  // The file holds three objects: the catalog, the root node and a font. None of them is a page,
  // which accounts for the "none of the file's 3 objects" in the expected messages. Objects 7 and
  // 8, which some roots list as kids, are not defined here.
  testing::PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, root);
  b.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  return b.build("/Root 1 0 R");
}

// What a driver gave: "" for an empty result, "?" for anything else, or the error's text.
template <class T>
std::string outcome(const Result<T>& result, const std::function<bool(const T&)>& empty) {
  // The error text comes first, so an expected value of "" also asserts that the driver succeeded;
  // `empty` is not called on a failed result.
  if (!result) return result.error().message();
  return empty(*result) ? "" : "?";
}

// Takes one entry from the stream to find out, so the stream cannot be read from its start
// afterwards. An entry that carries an error counts as an entry too.
template <class Stream>
bool stream_is_empty(Stream& stream) {
  return !stream.next().has_value();
}

// Wraps one driver so that its result, whatever its type, comes down to a string the test can
// compare with the same expected value.
struct Driver {
  const char* name;
  std::function<std::string(const PDFDocument::Ptr&, const ExtractOptions&)> run;
};

std::vector<Driver> drivers(const fs::path& dir) {
  // The closures copy these checks and `dir`, because they run after this function has returned.
  const auto no_pages = [](const std::vector<LTPage>& pages) { return pages.empty(); };
  const auto no_tables = [](const std::vector<PageTables>& tables) { return tables.empty(); };
  return {
      {"text",
       [](const PDFDocument::Ptr& doc, const ExtractOptions& options) {
         return outcome<std::string>(extract_text_with_document(doc, options),
                                     [](const std::string& text) { return text.empty(); });
       }},
      {"pages",
       [no_pages](const PDFDocument::Ptr& doc, const ExtractOptions& options) {
         return outcome<std::vector<LTPage>>(extract_pages_with_document(doc, options), no_pages);
       }},
      {"page stream",
       [](const PDFDocument::Ptr& doc, const ExtractOptions& options) {
         // Opening and reading are judged apart. With a check that is always true, `outcome` gives
         // the error text or ""; then one entry is asked for, if the stream opened, and adds "?"
         // if it comes. A failed opening thus gives the bare error text, and an opened stream with
         // a page gives "" + "?".
         auto stream = extract_pages_stream_from_doc(doc, options);
         return outcome<PageStream>(stream, [](const PageStream&) { return true; }) +
                (stream && !stream_is_empty(*stream) ? "?" : "");
       }},
      {"images",
       [no_pages, dir](const PDFDocument::Ptr& doc, const ExtractOptions& options) {
         return outcome<std::vector<LTPage>>(
             extract_pages_with_images_with_document(doc, options, dir), no_pages);
       }},
      {"tables",
       [no_tables](const PDFDocument::Ptr& doc, const ExtractOptions& options) {
         return outcome<std::vector<PageTables>>(
             extract_tables_with_document_geometries(doc, options, table::TableSettings(), {}),
             no_tables);
       }},
      {"table stream",
       [](const PDFDocument::Ptr& doc, const ExtractOptions& options) {
         auto stream = extract_tables_stream_from_doc_with_geometries(
             doc, options, table::TableSettings(), {});
         return outcome<TableStream>(stream, [](const TableStream&) { return true; }) +
                (stream && !stream_is_empty(*stream) ? "?" : "");
       }},
  };
}

TEST(LostPagesTest, EveryDriverFailsUnlessTheSelectionNamesNoDeclaredPage) {
  const std::string counted_kids_lost =
      "no page could be read (/Count is 2 but 2 objects of the page tree cannot be read, the "
      "first 7: PDF object not found: 7, and none of the file's 3 objects is a /Type /Page "
      "dictionary)";
  const std::string counted_no_kids =
      "no page could be read (/Count is 3 but the page tree holds no page, and none of the "
      "file's 3 objects is a /Type /Page dictionary)";
  const struct {
    const char* name;
    std::string root;
    // Zero-based, and unset differs from empty: std::nullopt selects every page, an empty list
    // selects none. With /Count 2 the declared pages are 0 and 1, so {2, 5} names none of them and
    // the result is empty, while {9, 0} names page 0 and must fail. With /Count 3, the same {2, 5}
    // names page 2 and fails.
    Numbers page_numbers;
    std::size_t maxpages;
    std::string expected;
  } cases[] = {
      {"lost kids, every page", "<< /Type /Pages /Kids [7 0 R 8 0 R] /Count 2 >>", std::nullopt, 0,
       counted_kids_lost},
      {"lost kids, one page", "<< /Type /Pages /Kids [7 0 R 8 0 R] /Count 2 >>", Numbers{{1}}, 1,
       counted_kids_lost},
      {"lost kids, a page past the count and one within",
       "<< /Type /Pages /Kids [7 0 R 8 0 R] /Count 2 >>", Numbers{{9, 0}}, 0, counted_kids_lost},
      {"lost kids, no page named", "<< /Type /Pages /Kids [7 0 R 8 0 R] /Count 2 >>",
       Numbers{std::vector<std::size_t>{}}, 0, ""},
      {"lost kids, only pages past the count", "<< /Type /Pages /Kids [7 0 R 8 0 R] /Count 2 >>",
       Numbers{{2, 5}}, 0, ""},
      {"a count without kids", "<< /Type /Pages /Kids [] /Count 3 >>", std::nullopt, 0,
       counted_no_kids},
      {"a count without kids, a page within it", "<< /Type /Pages /Kids [] /Count 3 >>",
       Numbers{{2, 5}}, 0, counted_no_kids},
      {"a lost kid without count: any page may be it", "<< /Type /Pages /Kids [7 0 R] >>",
       Numbers{{40}}, 0,
       "no page could be read (object 7 of the page tree cannot be read: PDF object not found: 7, "
       "and none of the file's 3 objects is a /Type /Page dictionary)"},
      {"no page declared", "<< /Type /Pages /Kids [] /Count 0 >>", std::nullopt, 0, ""},
      {"no page declared, pages named", "<< /Type /Pages /Kids [] /Count 0 >>", Numbers{{0, 1}},
       0, ""},
  };
  const fs::path dir = fs::temp_directory_path() / fmt::format("kordune-lost-pages-{}", ::getpid());
  for (const auto& c : cases) {
    // The document itself must open: the loss is reported by the drivers, not by the opener.
    auto doc = open_bytes(pageless_pdf(c.root));
    ASSERT_TRUE(doc) << c.name;
    ExtractOptions options;
    options.page_numbers = c.page_numbers;
    options.maxpages = c.maxpages;
    // The drivers share one document, so each must give the same answer whatever the ones before
    // it did to that document.
    for (const Driver& driver : drivers(dir)) {
      EXPECT_EQ(driver.run(doc, options), c.expected) << c.name << ", " << driver.name;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kordune
