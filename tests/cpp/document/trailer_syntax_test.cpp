// Trailers read as syntax in whole documents: what their comments and strings show ends nothing,
// in a sound file, in every section of a chain of updates and in a file that must be scanned; a
// trailer that lost its ">>" keeps what it holds; and a chain never reads a section out of a
// trailer's string.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/document/pdf_document.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::PdfBuilder;

// What a trailer may hold beside its keys, none of which is syntax of the trailer itself.
const std::string_view kTricks[] = {
    "% was: trailer << /Size 6 >>\n",
    "%trailer << /Root 9 0 R >>\n",
    "/Note (see trailer << /Size 6 >>)",
    "/Note (\nxref\n0 1\n0000000000 65535 f \n)",
    "/Note (an escaped \\) then trailer << /Root 9 0 R >> startxref 0)",
    "/Note (nested (trailer) parens >> xref)",
    "/Note <747261696c6572203c3c>",
    "/Nested << /A [(>>) (xref) << /B (trailer <<) >>] >>",
    "/xref /trailer /startxref 0",
    "/Title (Appendix: trailer << >> syntax)",
};

PdfBuilder catalog_and_info() {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
      .object(3, "<< /Title (the title) >>");
  return b;
}

bool has_title(const PDFDocument& doc) {
  for (const Dict& info : doc.info()) {
    const PDFObject* title = info.get("Title");
    if (title != nullptr && title->string_if() != nullptr && *title->string_if() == "the title") {
      return true;
    }
  }
  return false;
}

TEST(Issue70TrailerTest, CommentsAndStringsInATrailerEndNothing) {
  for (std::string_view trick : kTricks) {
    const std::string keys = "/Info 3 0 R /Root 1 0 R ";
    struct Case {
      const char* where;
      std::string pdf;
      std::size_t sections;
    };
    PdfBuilder chain = catalog_and_info();
    chain.end_section(keys + std::string(trick)).object(4, "(update)");
    PdfBuilder older = catalog_and_info();
    older.end_section(keys + std::string(trick)).object(4, "(update)");
    std::string scanned = catalog_and_info().build(keys + std::string(trick));
    scanned.replace(scanned.rfind("startxref\n") + 10, std::string::npos, "0\n%%EOF\n");
    const Case cases[] = {
        {"alone", catalog_and_info().build(std::string(trick) + " " + keys), 1},
        {"alone, last", catalog_and_info().build(keys + std::string(trick)), 1},
        {"newest of a chain", chain.build_update(keys + std::string(trick)), 2},
        {"older of a chain", older.build_update("/Root 1 0 R"), 2},
        {"scanned", scanned, 1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("{}: {}", c.where, trick));
      auto doc = testing::open_doc(c.pdf);
      ASSERT_TRUE(doc);
      EXPECT_EQ(doc->xrefs().size(), c.sections);
      EXPECT_TRUE(doc->catalog().contains("Pages"));
      EXPECT_TRUE(has_title(*doc));
    }
  }
}

// The trailer lost its ">>": the keys before the break are kept, the newest one's /Prev
// included, so the older section is read too.
TEST(Issue70TrailerTest, ATrailerThatNeverClosesKeepsItsKeys) {
  const auto unclosed = [](std::string pdf) {
    const std::size_t close = pdf.rfind(">>\nstartxref");
    pdf.erase(close, 2);
    return pdf;
  };
  PdfBuilder chain = catalog_and_info();
  chain.end_section("/Root 1 0 R").object(4, "(update)");
  const std::string files[] = {
      unclosed(catalog_and_info().build("/Root 1 0 R /Info 3 0 R")),
      unclosed(catalog_and_info().build("/Root 1 0 R /Info 3 0 R /Note (a string")) + ")\n",
      unclosed(chain.build_update("/Info 3 0 R")),
  };
  for (const std::string& pdf : files) {
    auto doc = testing::open_doc(pdf);
    ASSERT_TRUE(doc) << pdf;
    EXPECT_FALSE(doc->xref_data_unusable()) << pdf;
    EXPECT_TRUE(doc->catalog().contains("Pages")) << pdf;
    EXPECT_TRUE(has_title(*doc)) << pdf;
  }
}

// A /Prev that points into a string of a trailer that closes after it names no section: the
// bytes there are the string's. A /Prev that comes first and points ahead ends its own trailer
// there instead, and the section is read.
TEST(Issue70TrailerTest, AChainReadsNoSectionOutOfATrailersString) {
  const std::string head =
      "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
      "3 0 obj << /Title (the title) >> endobj\n";
  const std::string inner = "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Info 3 0 R /A (";
  const auto file = [&](bool link_first) {
    const std::size_t table = head.size();
    const std::string table_text = "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Root 1 0 R ";
    // The link's digits are ten wide, so where the inner section starts is known in advance.
    const std::size_t link_size = fmt::format("/Prev {:010d} ", 0).size();
    const std::size_t inner_at = table + table_text.size() + (link_first ? link_size : 0) + 4;
    const std::string prev = fmt::format("/Prev {:010d} ", inner_at);
    const std::string outer = link_first ? table_text + prev + "/A (" + inner + "))>>"
                                         : table_text + "/A (" + inner + "))" + prev + ">>";
    std::string pdf = head + outer + fmt::format("\nstartxref\n{}\n%%EOF\n", table);
    EXPECT_EQ(pdf.compare(inner_at, 4, "xref"), 0);
    return pdf;
  };
  auto late = testing::open_doc(file(false));
  ASSERT_TRUE(late);
  EXPECT_EQ(late->xrefs().size(), 1u);
  EXPECT_TRUE(late->xrefs()[0].trailer.contains("A"));
  EXPECT_FALSE(has_title(*late));

  auto first = testing::open_doc(file(true));
  ASSERT_TRUE(first);
  ASSERT_EQ(first->xrefs().size(), 2u);
  EXPECT_FALSE(first->xrefs()[0].trailer.contains("A"));
  EXPECT_TRUE(first->catalog().contains("Pages"));
  EXPECT_TRUE(has_title(*first));
}

// Sections placed after a trailer whose string never closes, each named by a /Prev of a section
// placed before that trailer (A1 -> B1 -> A2 -> B2 -> ...): each A's string would run to the end of
// the file, so a chain reading them all would read the file once per A. What a trailer took is
// its own, a string that never closed included, and holds no section: the chain ends at A2.
TEST(Issue70TrailerTest, AChainReadsNoSectionOutOfAStringThatNeverCloses) {
  const std::string head =
      "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
      "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n";
  const auto b_section = [](std::size_t prev) {
    return fmt::format("xref\n0 0\ntrailer\n<</Prev {:010d}>>\n", prev);
  };
  const auto a_section = [](std::size_t prev) {
    return fmt::format("xref\n0 0\ntrailer\n<</Root 1 0 R/Prev {:010d}/A (\n", prev);
  };
  for (int n : {50, 200}) {
    const std::size_t b_size = b_section(0).size();
    const std::size_t a_size = a_section(0).size();
    const std::size_t a0 = head.size() + n * b_size;
    std::string pdf = head;
    for (int k = 0; k < n; ++k) pdf += b_section(k + 1 < n ? a0 + (k + 1) * a_size : 0);
    for (int k = 0; k < n; ++k) pdf += a_section(head.size() + k * b_size);
    pdf += fmt::format("\nstartxref\n{}\n%%EOF\n", a0);
    auto doc = testing::open_doc(pdf);
    ASSERT_TRUE(doc) << n;
    EXPECT_EQ(doc->xrefs().size(), 2u) << n;
    EXPECT_TRUE(doc->catalog().contains("Pages")) << n;
    EXPECT_LE(doc->bytes_touched(), 4 * pdf.size()) << n;
  }
}

// A trailer of more than a megabyte is read whole.
TEST(Issue70TrailerTest, ALongTrailerIsReadWhole) {
  const std::string note = "/Note (" + std::string(3 << 20, 'x') + ")";
  auto doc = testing::open_doc(catalog_and_info().build(note + " /Info 3 0 R /Root 1 0 R"));
  ASSERT_TRUE(doc);
  EXPECT_TRUE(has_title(*doc));
}

}  // namespace
}  // namespace kordune
