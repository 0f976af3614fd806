// Cross-reference data that parses but lies: every object is checked where the data places it
// and looked for by the object-header scan when it is not there; the trailer of a file read by
// the scan comes from the dictionaries that lead to a catalog; the scan for pages reads object
// streams. The scan runs once per document, and never for a sound file.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/document/page_tree.h"
#include "core/document/pdf_document.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::open_doc;
using testing::PdfBuilder;
using testing::XRefStreamOptions;

std::string text_obj(const PDFDocument& doc, std::uint32_t objid) {
  auto object = doc.getobj_shared(objid);
  if (!object) return "<" + object.error().message() + ">";
  const std::string* text = (*object)->string_if();
  return text != nullptr ? *text : std::string("<") + (*object)->type_name() + ">";
}

// The page ids the page iterator gives, "error" for a page that could not be built.
std::vector<std::uint32_t> page_ids(const PDFDocument& doc) {
  std::vector<std::uint32_t> ids;
  PageIterator pages(doc);
  while (auto page = pages.next()) ids.push_back(*page ? (*page)->pageid : 0);
  return ids;
}

bool has_catalog(const PDFDocument& doc) {
  const PDFObject* type = doc.catalog().get("Type");
  return type != nullptr && type->is_name("Catalog");
}

void replace_once(std::string& pdf, std::string_view from, std::string_view to) {
  std::size_t at = pdf.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  pdf.replace(at, from.size(), to);
}

// A catalog (1), a page tree (2) and pages 3 to 5 in object stream 20; strings 10 and 11 stored
// directly; the cross-reference stream (deflated unless `plain`) lists them all.
std::string objstm_file(bool flate = true) {
  PdfBuilder b;
  b.object(10, "(ten)")
      .object(11, "(eleven)")
      .stream_member(20, 1, "<< /Type /Catalog /Pages 2 0 R >>")
      .stream_member(20, 2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
  for (std::uint32_t page = 3; page <= 5; ++page) {
    b.stream_member(20, page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  }
  XRefStreamOptions options;
  options.flate = flate;
  return b.build_with_xref_stream("/Root 1 0 R", options);
}

TEST(DamagedXRefTest, EntriesThatPointElsewhereAreFoundByTheScan) {
  const std::string sound = objstm_file(false);
  struct Case {
    const char* name;
    std::string pdf;
  } cases[] = {
      // Every entry describes the next object: members come from other members' slots, direct
      // objects from other headers, and the last object from no entry at all.
      {"/Index shifted", sound},
      // Entries of another size: types, offsets and indices are garbage.
      {"/W changed", sound},
      // Every offset and member index zeroed (the types stay).
      {"offsets zeroed", sound},
  };
  replace_once(cases[0].pdf, "/Size 22", "/Size 22 /Index [1 22]");
  replace_once(cases[1].pdf, "/W [1 4 2]", "/W [1 3 2]");
  {
    std::string& pdf = cases[2].pdf;
    const std::size_t data = pdf.find("stream\n", pdf.rfind("/Type /XRef")) + 7;
    for (std::size_t entry = 0; entry < 22; ++entry) {
      for (std::size_t k = 1; k < 7; ++k) pdf[data + entry * 7 + k] = '\0';
    }
  }
  for (const Case& c : cases) {
    auto doc = open_doc(c.pdf);
    ASSERT_TRUE(doc) << c.name;
    EXPECT_FALSE(doc->xrefs().front().is_fallback) << c.name;
    EXPECT_TRUE(has_catalog(*doc)) << c.name;
    EXPECT_EQ(page_ids(*doc), (std::vector<std::uint32_t>{3, 4, 5})) << c.name;
    EXPECT_EQ(text_obj(*doc, 10), "ten") << c.name;
    EXPECT_EQ(text_obj(*doc, 11), "eleven") << c.name;
    EXPECT_EQ(text_obj(*doc, 12), "<PDF object not found: 12>") << c.name;
    EXPECT_EQ(doc->header_scans(), 1u) << c.name;
  }
}

TEST(DamagedXRefTest, RootAndPagesThatAreNoDictionariesComeFromTheScan) {
  // The table lists objects 1 and 2 where an earlier version of each, with the right header,
  // holds no dictionary; their real versions come later and are listed nowhere.
  const std::string catalog = "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  const std::string tree = "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n";
  struct Case {
    const char* name;
    const char* root;
    const char* pages;
    std::string later;
  } cases[] = {
      {"root", "(old catalog)", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", catalog},
      {"pages", "<< /Type /Catalog /Pages 2 0 R >>", "null", tree},
      {"both", "42", "[2]", catalog + tree},
  };
  for (const Case& c : cases) {
    PdfBuilder b;
    b.object(1, c.root).object(2, c.pages);
    b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>").raw(c.later);
    auto doc = open_doc(b.build("/Root 1 0 R"));
    ASSERT_TRUE(doc) << c.name;
    EXPECT_TRUE(has_catalog(*doc)) << c.name;
    EXPECT_EQ(doc->get_page_count(), 1u) << c.name;
    EXPECT_EQ(page_ids(*doc), std::vector<std::uint32_t>{3}) << c.name;
  }
}

TEST(DamagedXRefTest, SoundFilesAreNeverScanned) {
  PdfBuilder table;
  table.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
      .stream(4, "", "BT ET")
      .end_section("/Root 1 0 R")
      .object(5, "(update)");
  const std::string files[] = {table.build_update("/Root 1 0 R"), objstm_file(true),
                               objstm_file(false)};
  for (const std::string& pdf : files) {
    auto doc = open_doc(pdf);
    ASSERT_TRUE(doc);
    EXPECT_FALSE(page_ids(*doc).empty());
    for (std::uint32_t objid : doc->get_objids()) {
      EXPECT_TRUE(doc->getobj_shared(objid).has_value()) << objid;
    }
    EXPECT_EQ(doc->header_scans(), 0u);
  }
}

TEST(DamagedXRefTest, ThreadsShareOneScan) {
  std::string pdf = objstm_file(true);
  replace_once(pdf, "/Size 22", "/Size 22 /Index [1 22]");
  for (std::size_t capacity : {std::size_t{0}, std::size_t{1024}}) {
    auto doc = open_doc(pdf, capacity);
    ASSERT_TRUE(doc);
    std::vector<std::string> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < 20; ++round) {
          seen[t] = text_obj(*doc, 10) + text_obj(*doc, 11);
          for (std::uint32_t id : page_ids(*doc)) seen[t] += fmt::format(" {}", id);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::string& s : seen) EXPECT_EQ(s, "teneleven 3 4 5");
    EXPECT_EQ(doc->header_scans(), 1u);
  }
}

TEST(DamagedXRefTest, OpeningDoesNotScanWhenTheChainGivesACatalog) {
  // The newest section names the catalog; the older one, which its /Prev names, is lost.
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
      .end_section("/Root 1 0 R");
  b.object(1, "<< /Type /Catalog /Pages 2 0 R /Lang (en) >>");
  std::string pdf = b.build_update("/Root 1 0 R");
  pdf.replace(b.last_section_offset(), 4, "xre!");
  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->xrefs().size(), 1u);
  EXPECT_FALSE(doc->xrefs()[0].is_fallback);
  EXPECT_TRUE(doc->xref_data_unusable());
  EXPECT_TRUE(doc->catalog().contains("Lang"));
  EXPECT_EQ(doc->header_scans(), 0u);
  // Objects only the lost section described are found when asked for.
  EXPECT_EQ(page_ids(*doc), std::vector<std::uint32_t>{3});
  EXPECT_EQ(doc->header_scans(), 1u);
}

// A file with no usable cross-reference data: `objects`, then `tail`, behind `prefix`.
std::string scanned_file(std::string_view prefix, std::string_view tail) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
      .object(4, "<< /Producer (four) >>")
      .object(5, "<< /Producer (five) >>")
      .raw(tail);
  return std::string(prefix) + b.build_without_xref();
}

TEST(DamagedXRefTest, FallbackTrailerTakesEachEntryFromTheNewestThatHasIt) {
  const std::string xref_dict =
      "9 0 obj\n<< /Type /XRef /Size 10 /W [1 2 1] /Root 1 0 R /Info 5 0 R /ID [(x) (y)] "
      "/Length 0 >>\nstream\n\nendstream\nendobj\n";
  struct Case {
    const char* name;
    std::string pdf;
    std::string info;  // the /Producer of the info dictionary, "" for none
    bool id;
  } cases[] = {
      // The newest trailer has /Root only: /Info and /ID come from the older one.
      {"older trailer", scanned_file("", "trailer\n<< /Info 4 0 R /ID [(a) (b)] >>\n"
                                         "trailer\n<< /Root 1 0 R >>\n"),
       "four", true},
      // A "trailer" keyword without /Info after the file's cross-reference stream dictionary.
      {"stream dictionary", scanned_file("", xref_dict + "trailer\n<< /Root 1 0 R >>\n"), "five",
       true},
      // The newest trailer's /Root is a page: the older trailer's catalog is used.
      {"root that is no catalog", scanned_file("", "trailer\n<< /Root 1 0 R /Info 4 0 R >>\n"
                                                   "trailer\n<< /Root 3 0 R >>\n"),
       "four", false},
      // Mail in front of the file names a page as the root in a trailer of its own.
      {"junk before the header",
       scanned_file("From: a@example.org\nSee the trailer << /Root 3 0 R >> here.\n"
                    "trailer << /Root 3 0 R /Info 4 0 R >>\n\n",
                    xref_dict),
       "five", true},
  };
  for (const Case& c : cases) {
    auto doc = open_doc(c.pdf);
    ASSERT_TRUE(doc) << c.name;
    ASSERT_TRUE(doc->xrefs().back().is_fallback) << c.name;
    const Dict& trailer = doc->xrefs().back().trailer;
    const PDFObject* root = trailer.get("Root");
    EXPECT_TRUE(root != nullptr && root->ref_if() != nullptr && root->ref_if()->objid == 1)
        << c.name;
    EXPECT_TRUE(has_catalog(*doc)) << c.name;
    EXPECT_EQ(trailer.contains("ID"), c.id) << c.name;
    std::vector<std::string> producers;
    for (const Dict& info : doc->info()) {
      const PDFObject* producer = info.get("Producer");
      producers.push_back(producer != nullptr && producer->string_if() ? *producer->string_if()
                                                                       : "?");
    }
    EXPECT_EQ(producers, std::vector<std::string>{c.info}) << c.name;
  }
}

TEST(DamagedXRefTest, PagesInObjectStreamsSurviveTheLossOfTheCatalog) {
  // Pages 3 and 4 in object stream 20; the catalog and the page tree in object stream 21,
  // written after it, lost with the end of the file and the cross-reference stream.
  PdfBuilder b;
  b.stream_member(20, 3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
      .stream_member(20, 4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>")
      .stream_member(21, 1, "<< /Type /Catalog /Pages 2 0 R >>")
      .stream_member(21, 2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  for (bool flate : {false, true}) {
    XRefStreamOptions options;
    options.flate = flate;
    std::string pdf = b.build_with_xref_stream("/Root 1 0 R", options);
    pdf.resize(pdf.find("21 0 obj"));
    auto doc = open_doc(pdf);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->catalog().empty());
    EXPECT_EQ(page_ids(*doc), (std::vector<std::uint32_t>{3, 4}));
  }
}

TEST(DamagedXRefTest, ObjectStreamsFailingTheMemberChecksListNothing) {
  // Object 7 is listed by no section; stream 5 lists it first but cannot be read, so it is read
  // from stream 6.
  struct Case {
    const char* name;
    const char* entries;
    const char* data;
  } cases[] = {
      {"/N past the data", "/Type /ObjStm /N 4000 /First 4", "7 0 71 "},
      {"negative /N", "/Type /ObjStm /N -1 /First 4", "7 0 71 "},
      {"negative member offset", "/Type /ObjStm /N 1 /First 5", "7 -1 71 "},
  };
  for (const Case& c : cases) {
    PdfBuilder b;
    b.object(1, "<< /Type /Catalog >>")
        .stream(5, c.entries, c.data)
        .stream(6, "/Type /ObjStm /N 1 /First 4", "7 0 72 ");
    auto doc = open_doc(b.build("/Root 1 0 R"));
    ASSERT_TRUE(doc) << c.name;
    EXPECT_EQ(testing::int_obj(*doc, 7), 72) << c.name;
  }
}

}  // namespace
}  // namespace kordune
