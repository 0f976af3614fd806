// One target that many referrers name is followed once per document: a chain of bare references
// is walked once, whatever the object cache holds; a cross-reference stream that many sections
// name, through whatever offsets, is read once; an /Info dictionary that many sections name is
// one dictionary.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/document/pdf_document.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::open_doc;
using testing::PdfBuilder;

// More links than the object cache holds.
constexpr std::uint32_t kLinks = 1100;
constexpr std::uint32_t kFirstLink = 10;

enum class ChainEnd { Dict, Missing, Loop };

// Objects kFirstLink onwards, each a reference to the next; the last refers to a dictionary,
// to an object the file does not hold, or back to the middle of the chain.
std::string chain_file(ChainEnd end) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog >>");
  const std::uint32_t last = kFirstLink + kLinks - 1;
  for (std::uint32_t k = kFirstLink; k < last; ++k) b.object(k, fmt::format("{} 0 R", k + 1));
  const std::uint32_t to = end == ChainEnd::Loop ? kFirstLink + kLinks / 2 : last + 1;
  b.object(last, fmt::format("{} 0 R", to));
  if (end == ChainEnd::Dict) b.object(last + 1, "<< /End true >>");
  return b.build("/Root 1 0 R");
}

// What resolving from `start` gives: the value's address, or the error's message.
std::string outcome(const PDFDocument& doc, std::uint32_t start) {
  auto resolved = doc.resolve_shared(PDFObject(PDFObjRef{start, 0}));
  if (!resolved) return resolved.error().message();
  return fmt::format("value at {}", static_cast<const void*>(resolved->get()));
}

TEST(SharedTargetTest, AChainIsWalkedOnceWhateverTheCacheHolds) {
  const std::uint32_t middle = kFirstLink + kLinks / 2;
  const std::uint32_t last = kFirstLink + kLinks - 1;
  const std::vector<std::uint32_t> starts = {kFirstLink, kFirstLink + 1, middle - 1, middle,
                                             middle + 7, last};
  for (ChainEnd end : {ChainEnd::Dict, ChainEnd::Missing, ChainEnd::Loop}) {
    for (std::size_t capacity : {std::size_t{0}, PDFDocument::kCachingOnCapacity}) {
      const std::string note = fmt::format("end {} capacity {}", static_cast<int>(end), capacity);
      auto doc = open_doc(chain_file(end), capacity);
      ASSERT_TRUE(doc) << note;
      std::vector<std::string> first;
      for (std::uint32_t start : starts) first.push_back(outcome(*doc, start));
      for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::uint32_t start = starts[i];
        switch (end) {
          case ChainEnd::Dict:
            // Every link leads to the one shared dictionary.
            EXPECT_EQ(first[i], first[0]) << note;
            EXPECT_TRUE(first[i].starts_with("value at")) << note << ": " << first[i];
            break;
          case ChainEnd::Missing:
            EXPECT_EQ(first[i], fmt::format("PDF object not found: {}", last + 1)) << note;
            break;
          case ChainEnd::Loop:
            // A walk from before the loop first meets the object the loop comes back to; one
            // from inside it meets itself.
            EXPECT_EQ(first[i], fmt::format("PDF syntax error: circular reference detected for "
                                            "obj {}",
                                            start < middle ? middle : start))
                << note;
            break;
        }
      }
      // Walked again, from anywhere: the same outcome, reading at most the first object.
      for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t reads = doc->object_reads();
        EXPECT_EQ(outcome(*doc, starts[i]), first[i]) << note;
        EXPECT_LE(doc->object_reads() - reads, 1u) << note << " from " << starts[i];
      }
    }
  }
}

TEST(SharedTargetTest, ThreadsWalkingOneChainShareItsEnd) {
  auto doc = open_doc(chain_file(ChainEnd::Dict), 0);
  ASSERT_TRUE(doc);
  constexpr int kThreads = 8;
  std::vector<std::string> outcomes(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        outcomes[t] = outcome(*doc, kFirstLink + static_cast<std::uint32_t>(t) * 97);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& seen : outcomes) {
    EXPECT_TRUE(seen.starts_with("value at")) << seen;
    EXPECT_EQ(seen, outcomes[0]);
  }
}

// Table sections chained by /Prev, the oldest a right table, each newer one naming `entry(k)`.
std::string sections(std::size_t count, const std::function<std::string(std::size_t)>& entry,
                     PdfBuilder& b, const std::string& before_table = "") {
  b.raw(before_table);
  std::string out = b.build("/Root 1 0 R");
  out = out.substr(0, out.rfind("startxref"));
  std::size_t prev = out.rfind("xref\n");
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t at = out.size();
    out += fmt::format("xref\n0 0\ntrailer\n<</Size 6/Root 1 0 R{}/Prev {}>>\n", entry(k), prev);
    prev = at;
  }
  return out + fmt::format("startxref\n{}\n%%EOF\n", prev);
}

PdfBuilder hello() {
  PdfBuilder b("1.5");
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
      .stream(4, "", "BT /F1 12 Tf (Hello) Tj ET")
      .object(5, "<< /Title (shared) >>");
  return b;
}

TEST(SharedTargetTest, ACrossReferenceStreamIsOneSectionWhateverOffsetNamesIt) {
  // A run of zeros before the stream's header: each section names another offset in it.
  constexpr std::size_t kSections = 40;
  PdfBuilder b = hello();
  const std::size_t run = b.size();
  std::string rows = std::string("\0\0\0\0\0\xff\xff", 7);
  for (std::uint32_t n = 1; n <= 5; ++n) {
    const auto at = static_cast<std::uint32_t>(b.offset_of(n));
    rows += std::string{'\x01', static_cast<char>(at >> 24), static_cast<char>(at >> 16),
                        static_cast<char>(at >> 8), static_cast<char>(at), '\0', '\0'};
  }
  const std::string stream = std::string(kSections, '0') +
                             fmt::format("9 0 obj<</Type/XRef/W[1 4 2]/Size 6/Length {}>>stream\n",
                                         rows.size()) +
                             rows + "\nendstream\nendobj\n";
  // The newest section names the start of the run, from where the stream's header takes in the
  // whole run.
  const std::string pdf = sections(
      kSections,
      [&](std::size_t k) { return fmt::format("/XRefStm {}", run + kSections - 1 - k); }, b,
      stream);
  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  // The sections, the stream once, the oldest table.
  EXPECT_EQ(doc->xrefs().size(), kSections + 2);
  EXPECT_FALSE(doc->xref_data_unusable());
}

TEST(SharedTargetTest, SectionsNamingOneInfoShareItsDictionary) {
  PdfBuilder b = hello();
  const std::string pdf = sections(30, [](std::size_t) { return std::string("/Info 5 0 R"); }, b);
  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  // Every section's /Info, in section order (the oldest table names none).
  ASSERT_EQ(doc->info().size(), 30u);
  const Dict& first = doc->info().front();
  EXPECT_EQ(*first.get("Title")->string_if(), "shared");
  for (const Dict& info : doc->info()) EXPECT_EQ(&info, &first);
}

}  // namespace
}  // namespace kordune
