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

// Every object as text (through the object model's equality, by deep copy) plus decoded streams.
std::map<std::uint32_t, std::string> read_all(const PDFDocument& doc, int rounds) {
  std::map<std::uint32_t, std::string> out;
  for (int r = 0; r < rounds; ++r) {
    for (std::uint32_t objid : doc.get_objids()) {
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

TEST(DocumentThreadsTest, ThreadsSeeTheSameObjectsAsOneThread) {
  const std::string pdf = sample_document();
  for (std::size_t capacity : {std::size_t{1024}, std::size_t{8}, std::size_t{0}}) {
    auto doc = testing::open_doc(pdf, capacity);
    ASSERT_TRUE(doc);
    auto single = read_all(*testing::open_doc(pdf, capacity), 1);
    ASSERT_EQ(single.size(), 84u);  // 80 objects, catalog, pages, object and xref streams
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
    for (const auto& result : results) EXPECT_EQ(result, single) << "capacity " << capacity;
  }
}

}  // namespace
}  // namespace kordune
