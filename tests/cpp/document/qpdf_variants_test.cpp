// Real variants of one document written by qpdf: object streams, linearization, QDF, and
// encryption (with and without object streams). Each must give the same page contents.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/document/page_index.h"
#include "core/document/pdf_document.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

namespace fs = std::filesystem;
using testing::PdfBuilder;
using testing::text_of;

constexpr int kPages = 12;

std::string page_text(int i) { return fmt::format("BT /F1 12 Tf 72 700 Td (page {}) Tj ET\n", i); }

// A small document: a page tree with inherited resources, one content stream per page (half of
// them deflated), an /Info dictionary.
std::string plain_document() {
  PdfBuilder b;
  std::string kids;
  for (int i = 0; i < kPages; ++i) kids += fmt::format("{} 0 R ", 10 + 2 * i);
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} /MediaBox [0 0 612 792] "
                             "/Resources << /Font << /F1 3 0 R >> >> >>",
                             kids, kPages))
      .object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
      .object(4, "<< /Title (Variants) /Producer (kordune tests) >>");
  for (int i = 0; i < kPages; ++i) {
    b.object(10 + 2 * i, fmt::format("<< /Type /Page /Parent 2 0 R /Contents {} 0 R >>", 11 + 2 * i));
    if (i % 2 == 0) {
      b.stream(11 + 2 * i, "/Filter /FlateDecode", testing::deflate_text(page_text(i)));
    } else {
      b.stream(11 + 2 * i, "", page_text(i));
    }
  }
  return b.build("/Root 1 0 R /Info 4 0 R");
}

class QpdfVariantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("qpdf --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf is not installed";
    dir_ = fs::temp_directory_path() / fmt::format("kordune-qpdf-{}", getpid());
    fs::create_directories(dir_);
    std::ofstream(dir_ / "plain.pdf", std::ios::binary) << plain_document();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Runs qpdf on the plain file; returns the output path ("" on failure). Exit code 3 means
  // warnings, which still give a file.
  std::string make(const std::string& name, const std::string& options) {
    fs::path out = dir_ / (name + ".pdf");
    std::string command = fmt::format("qpdf {} {} {} > /dev/null 2>&1", options,
                                      (dir_ / "plain.pdf").string(), out.string());
    int status = std::system(command.c_str());
    return (status == 0 || WEXITSTATUS(status) == 3) ? out.string() : "";
  }

  fs::path dir_;
};

// Page contents in page-tree order, and the title, read through the document's own objects.
std::vector<std::string> contents(const PDFDocument& doc) {
  std::vector<std::string> out;
  auto pages = doc.resolve_shared(*doc.catalog().get("Pages"));
  const PDFObject::Array* kids = (*pages)->dict_if()->get("Kids")->array_if();
  for (const PDFObject& kid : *kids) {
    auto page = doc.resolve_shared(kid);
    auto stream = doc.resolve_shared(*(*page)->dict_if()->get("Contents"));
    out.push_back(text_of(*doc.decode_stream(*(*stream)->stream_if())));
  }
  return out;
}

TEST_F(QpdfVariantsTest, EveryVariantGivesTheSameContents) {
  std::vector<std::string> expected;
  for (int i = 0; i < kPages; ++i) expected.push_back(page_text(i));
  struct Variant {
    std::string name;
    std::string options;
    std::string password;
    bool object_streams;
  };
  const Variant variants[] = {
      {"plain", "", "", false},
      {"objstm", "--object-streams=generate", "", true},
      {"linearized", "--linearize", "", false},
      {"linearized-objstm", "--linearize --object-streams=generate", "", true},
      {"qdf", "--qdf", "", false},
      {"aes256-objstm", "--object-streams=generate --encrypt user owner 256 --", "user", true},
      {"rc4-128", "--allow-weak-crypto --encrypt user owner 128 --use-aes=n --", "owner", false},
      {"rc4-objstm",
       "--allow-weak-crypto --object-streams=generate --encrypt user owner 128 --use-aes=n --",
       "user", true},
      {"aes128-objstm", "--object-streams=generate --encrypt user owner 128 --use-aes=y --", "",
       true},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    std::string path = v.name == "plain" ? (dir_ / "plain.pdf").string() : make(v.name, v.options);
    ASSERT_FALSE(path.empty()) << "qpdf failed";
    std::string password = v.name == "aes128-objstm" ? "user" : v.password;
    for (std::size_t capacity : {std::size_t{1024}, std::size_t{0}}) {
      auto doc = PDFDocument::open_path(path, password, capacity);
      ASSERT_TRUE(doc.has_value()) << doc.error().message();
      EXPECT_FALSE((*doc)->xrefs().back().is_fallback);
      EXPECT_EQ(contents(**doc), expected);
      ASSERT_FALSE((*doc)->info().empty());
      EXPECT_EQ(*(*doc)->info()[0].get("Title")->string_if(), "Variants");
      // Every listed object resolves; cross-reference streams read as they are stored (they
      // are not encrypted even in encrypted files), one entry per object.
      for (std::uint32_t objid : (*doc)->get_objids()) {
        auto object = (*doc)->getobj_shared(objid);
        ASSERT_TRUE(object.has_value()) << objid;
        const PDFStream* stream = (*object)->stream_if();
        const PDFObject* type = stream != nullptr ? stream->get("Type") : nullptr;
        if (type == nullptr || !type->is_name("XRef")) continue;
        std::int64_t entry = 0;
        for (const PDFObject& w : *stream->get("W")->array_if()) entry += *w.int_if();
        std::int64_t count = *stream->get("Size")->int_if();
        if (const PDFObject* index = stream->get("Index")) {
          count = 0;
          for (std::size_t i = 1; i < index->array_if()->size(); i += 2) {
            count += *(*index->array_if())[i].int_if();
          }
        }
        EXPECT_EQ(static_cast<std::int64_t>((*doc)->decode_stream(*stream)->size()), entry * count);
      }
      bool any_in_stream = false;
      for (const auto& xref : (*doc)->xrefs()) {
        for (const auto& [id, entry] : xref.offsets) any_in_stream |= entry.in_stream;
      }
      EXPECT_EQ(any_in_stream, v.object_streams);
    }
  }
}

TEST_F(QpdfVariantsTest, FallbackOnlyDocumentsSearchObjectStreams) {
  // Damage startxref, and the cross-reference stream's type so that no section of the file's
  // own is found: the scanned section lists the object streams' members as members, read as in
  // a document with regular sections.
  std::string path = make("objstm", "--object-streams=generate");
  ASSERT_FALSE(path.empty());
  std::ifstream in(path, std::ios::binary);
  std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto whole = testing::open_doc(pdf);
  ASSERT_TRUE(whole);
  pdf.replace(pdf.rfind("startxref"), 9, "startxrex");
  const std::size_t type = pdf.rfind("/Type /XRef");
  ASSERT_NE(type, std::string::npos);
  pdf.replace(type, 11, "/Type /XRaf");
  auto scanned = testing::open_doc(pdf);
  ASSERT_TRUE(scanned);
  ASSERT_EQ(scanned->xrefs().size(), 1u);
  EXPECT_TRUE(scanned->xrefs()[0].is_fallback);
  std::size_t members = 0;
  for (const auto& [id, entry] : whole->xrefs()[0].offsets) {
    if (!entry.in_stream) continue;
    ++members;
    ASSERT_TRUE(scanned->xrefs()[0].offsets.count(id)) << id;
    EXPECT_TRUE(scanned->xrefs()[0].offsets.at(id).in_stream) << id;
    auto found = scanned->getobj_shared(id);
    ASSERT_TRUE(found.has_value()) << id;
    EXPECT_EQ(**found, **whole->getobj_shared(id)) << id;
  }
  EXPECT_GT(members, 0u);
  EXPECT_EQ(scanned->page_index().len(), whole->page_index().len());
  EXPECT_FALSE(scanned->catalog().empty());
}

}  // namespace
}  // namespace kordune
