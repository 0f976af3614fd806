// Several threads resolving the same objects of one shared document, with caching on and off,
// get the same objects as one thread does.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "core/document/pdf_document.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::PdfBuilder;

std::string sample_document() {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, "<< /Type /Pages /Count 0 >>");
  for (std::uint32_t i = 0; i < 40; ++i) {
    b.stream_member(100, 10 + i, "<< /N " + std::to_string(i) + " /Next " +
                                     std::to_string(10 + (i + 1) % 40) + " 0 R >>");
    b.stream(60 + i, "/Filter /FlateDecode /Length2 " + std::to_string(10 + i) + " 0 R",
             testing::deflate_text(std::string(1000 + i, static_cast<char>('a' + i % 26))));
  }
  testing::XRefStreamOptions options;
  options.flate = true;
  return b.build_with_xref_stream("/Root 1 0 R", options);
}

// A damaged classic file: every offset is off (so lookups go through the header scan), and
// objects 200 to 209 sit in an object stream that no section lists (found through the index).
std::string damaged_document() {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog >>");
  for (std::uint32_t i = 0; i < 40; ++i) b.object(10 + i, "<< /N " + std::to_string(i) + " >>");
  std::string header;
  std::string bodies;
  for (int i = 0; i < 10; ++i) {
    header += std::to_string(200 + i) + " " + std::to_string(bodies.size()) + " ";
    bodies += "<< /N " + std::to_string(100 + i) + " >> ";
  }
  b.stream(60, "/Type /ObjStm /N 10 /First " + std::to_string(header.size()), header + bodies);
  std::string pdf = b.build("/Root 1 0 R");
  pdf.insert(pdf.find("1 0 obj"), "% shifted\n");
  std::size_t startxref = pdf.rfind("startxref\n") + 10;
  pdf.replace(startxref, pdf.find('\n', startxref) - startxref,
              std::to_string(pdf.rfind("\nxref\n") + 1));
  return pdf;
}

// Every object as text (through the object model's equality, by deep copy) plus decoded streams.
std::map<std::uint32_t, std::string> read_all(const PDFDocument& doc, int rounds) {
  std::map<std::uint32_t, std::string> out;
  std::vector<std::uint32_t> ids = doc.get_objids();
  for (std::uint32_t extra = 200; extra < 210; ++extra) ids.push_back(extra);
  for (int r = 0; r < rounds; ++r) {
    for (std::uint32_t objid : ids) {
      auto object = doc.getobj_shared(objid);
      if (!object) {
        out[objid] = "error";
        continue;
      }
      std::string value = (*object)->type_name();
      if (const PDFStream* s = (*object)->stream_if()) value += testing::text_of(*doc.decode_stream(*s));
      if (const Dict* d = (*object)->dict_if()) {
        if (const PDFObject* n = d->get("N")) value += std::to_string(*n->int_if());
      }
      out[objid] = value;
    }
  }
  return out;
}

// Eight threads reading every object of one shared document three times each.
void expect_threads_agree(const std::string& pdf, bool damaged, std::size_t capacity) {
  SCOPED_TRACE(::testing::Message() << (damaged ? "damaged" : "sample") << " file, capacity "
                                    << capacity);
  auto doc = testing::open_doc(pdf, capacity);
  ASSERT_TRUE(doc);
  auto single = read_all(*testing::open_doc(pdf, capacity), 1);
  for (const auto& [objid, value] : single) {
    if (objid < 200 || damaged) {  // 200 to 209 exist only in the damaged file
      EXPECT_NE(value, "error") << objid;
    }
  }
  constexpr int kThreads = 8;
  std::vector<std::map<std::uint32_t, std::string>> results(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      results[t] = read_all(*doc, 3);
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result, single);
}

TEST(DocumentThreadsTest, ThreadsSeeTheSameObjectsAsOneThread) {
  const std::pair<std::string, bool> files[] = {{sample_document(), false},
                                                {damaged_document(), true}};
  for (const auto& [pdf, damaged] : files) {
    for (std::size_t capacity : {std::size_t{1024}, std::size_t{8}, std::size_t{0}}) {
      expect_threads_agree(pdf, damaged, capacity);
    }
  }
}

}  // namespace
}  // namespace kordune
