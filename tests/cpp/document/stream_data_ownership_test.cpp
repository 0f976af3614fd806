// Stream data are data: a stream whose /Length lands on "endstream" owns its bytes, whatever
// they show (object headers, a whole attached PDF) and whatever entry points into them; one
// whose /Length is wrong, missing or dangling runs to the first "endstream" after it, and the
// headers it shows before that are data too.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/document/pdf_document.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::open_doc;
using testing::page_texts;
using testing::PdfBuilder;
using testing::stream_text;

std::string content(const std::string& words) { return "BT (" + words + ") Tj ET"; }

const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string kPages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
const std::string kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>";

TEST(StreamDataOwnershipTest, AnEntryPointingIntoStreamDataCutsNothing) {
  const std::string words = content("first words") + " " + content("see 6 0 obj here") + " " +
                            content("last words");
  PdfBuilder b;
  b.object(1, kCatalog).object(2, kPages).object(3, kPage).stream(4, "", words);
  std::string pdf = b.build("/Root 1 0 R");
  // An entry for object 6, which nothing uses, at the "6 0 obj" the content shows.
  const std::size_t fake = pdf.find("6 0 obj here");
  pdf.replace(pdf.find("trailer"), 0, fmt::format("6 1\n{:010} 00000 n\r\n", fake));
  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  ASSERT_FALSE(doc->xref_data_unusable());
  EXPECT_EQ(page_texts(*doc), std::vector<std::string>{words});
}

// A small PDF whose content stream's /Length is object 6, as an attachment carries it.
std::string guest(const std::string& words) {
  const std::string text = content(words);
  PdfBuilder b;
  b.object(1, kCatalog)
      .object(2, kPages)
      .object(3, kPage)
      .object(4, fmt::format("<< /Length 6 0 R >>\nstream\n{}\nendstream", text))
      .object(6, fmt::format("{}", text.size()));
  return b.build("/Root 1 0 R");
}

TEST(StreamDataOwnershipTest, AttachedPdfsAddNoObjectsToAScannedFile) {
  const std::string a = guest("guest A");
  const std::string b_pdf = guest("guest B");
  const std::string host = content("host");
  // Each attachment's /Length is an object after it; the host's object 6 comes between them,
  // and the second guest holds an object 6 of its own.
  std::string pdf = "%PDF-1.4\n";
  const auto put = [&](int number, const std::string& body) {
    pdf += fmt::format("{} 0 obj\n{}\nendobj\n", number, body);
  };
  put(1, kCatalog);
  put(2, kPages);
  put(3, kPage);
  put(4, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", host.size(), host));
  put(9, fmt::format("<< /Type /EmbeddedFile /Length 6 0 R >>\nstream\n{}\nendstream", a));
  put(6, fmt::format("{}", a.size()));
  put(12, fmt::format("<< /Type /EmbeddedFile /Length 13 0 R >>\nstream\n{}\nendstream", b_pdf));
  put(13, fmt::format("{}", b_pdf.size()));
  pdf += "trailer\n<< /Root 1 0 R >>\nstartxref\n999999\n%%EOF\n";
  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  ASSERT_TRUE(doc->xref_data_unusable());
  EXPECT_EQ(page_texts(*doc), std::vector<std::string>{host});
  EXPECT_EQ(stream_text(*doc, 9), a);
  EXPECT_EQ(stream_text(*doc, 12), b_pdf);
}

TEST(StreamDataOwnershipTest, AScannedStreamWithAWrongLengthRunsToItsEndstream) {
  // The content shows a catalog of its own, which is data.
  const std::string shown =
      "BT (page words) Tj ET\n% 1 0 obj <</Type/Catalog/Pages 8 0 R>> endobj\n"
      "% 8 0 obj <</Type/Pages/Kids[]/Count 0>> endobj\n";
  struct Case {
    const char* name;
    std::string length;
  };
  const Case cases[] = {
      {"too long", fmt::format("/Length {}", shown.size() + 40)},
      {"too short", "/Length 5"},
      {"missing", ""},
      {"dangling", "/Length 77 0 R"},
  };
  for (const Case& c : cases) {
    PdfBuilder b;
    b.object(1, kCatalog)
        .object(2, kPages)
        .object(3, kPage)
        .object(4, fmt::format("<< {} >>\nstream\n{}\nendstream", c.length, shown));
    auto doc = open_doc(b.build_without_xref());
    ASSERT_TRUE(doc) << c.name;
    EXPECT_EQ(page_texts(*doc), std::vector<std::string>{shown}) << c.name;
  }
}

}  // namespace
}  // namespace kordune
