#include "core/document/xref_index.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::int_obj;
using testing::open_doc;
using testing::PdfBuilder;

XRef section(std::initializer_list<std::pair<std::uint32_t, std::size_t>> offsets,
             bool fallback = false) {
  XRef xref;
  for (auto [objid, offset] : offsets) {
    xref.offsets[objid] = XRefEntry{std::nullopt, offset, 0, false};
  }
  xref.is_fallback = fallback;
  return xref;
}

TEST(XRefIndexTest, EntriesInSectionOrderWithTheirFallbackFlags) {
  XRefIndex index(
      {section({{1, 10}, {2, 20}}), section({{2, 21}}), section({{1, 12}, {3, 30}}, true)});
  auto one = index.find(1);
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[0].entry.offset, 10u);
  EXPECT_FALSE(one[0].fallback);
  EXPECT_EQ(one[1].entry.offset, 12u);
  EXPECT_TRUE(one[1].fallback);
  auto two = index.find(2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].entry.offset, 20u);
  EXPECT_EQ(two[1].entry.offset, 21u);
  EXPECT_EQ(index.find(3).size(), 1u);
  EXPECT_TRUE(index.find(4).empty());
  EXPECT_FALSE(index.all_fallback());
  EXPECT_TRUE(XRefIndex({section({{1, 1}}, true)}).all_fallback());
  EXPECT_TRUE(XRefIndex(std::vector<XRef>{}).all_fallback());
}

// Thousands of incremental updates, each adding one object and replacing object 4;
// the newest entry of each object is read, and one whose offset is unreadable gives way to
// the next older entry, as the walk over the sections did.
TEST(XRefIndexTest, ManyIncrementalUpdates) {
  constexpr int kUpdates = 2000;
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.object(4, "0");
  for (int i = 1; i <= kUpdates; ++i) {
    b.end_section("/Root 1 0 R");
    b.object(4, fmt::format("{}", i)).object(10 + i, fmt::format("{}", 1000 + i));
  }
  std::string pdf = b.build_update("/Root 1 0 R");
  // The newest entry of object 4 now points at bytes that hold no object header.
  std::string newest = fmt::format("{} 0 obj\n{}\n", 4, kUpdates);
  pdf.replace(pdf.rfind(newest), 1, "x");
  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->xrefs().size(), kUpdates + 1u);
  for (int i = 1; i <= kUpdates; ++i) ASSERT_EQ(int_obj(*doc, 10 + i), 1000 + i);
  EXPECT_EQ(int_obj(*doc, 4), kUpdates - 1);
}

TEST(XRefIndexTest, AChainIndexGivesTheEntriesOfTheSectionsAddedSoFar) {
  ChainIndex chain;
  chain.add(section({{1, 10}, {2, 20}}));
  ASSERT_EQ(chain.find(1).size(), 1u);
  chain.add(section({{1, 12}, {3, 30}}, true));
  chain.add(section({{2, 21}}));
  EXPECT_EQ(chain.sections(), 3u);
  auto one = chain.find(1);
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[0].entry.offset, 10u);
  EXPECT_FALSE(one[0].fallback);
  EXPECT_EQ(one[1].entry.offset, 12u);
  EXPECT_TRUE(one[1].fallback);
  auto two = chain.find(2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].entry.offset, 21u);
  EXPECT_TRUE(chain.find(4).empty());
}

// N sections chained by /Prev, each trailer naming /Encrypt 7 0 R and /Root 8 0 R, and each
// giving entries for 7 and 8 that point where no header stands. Each object is looked up once
// while opening, whatever the number of sections, and each lookup tries each entry once.
std::string failing_sections(int n, bool streams) {
  std::string out =
      "%PDF-1.5\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
      "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n";
  std::size_t prev = 0;
  for (int k = 0; k < n; ++k) {
    const std::size_t at = out.size();
    const std::string link = k > 0 ? fmt::format("/Prev {}", prev) : "";
    if (streams) {
      // Entries for 7, 8 and 9 inside this stream's dictionary; its /Length is 9 0 R, which the
      // sections read so far describe (and which fails) when the next stream is read.
      std::string entries;
      for (int i = 0; i < 3; ++i) {
        entries += '\x01';
        for (int shift = 24; shift >= 0; shift -= 8) {
          entries += static_cast<char>(((at + 12) >> shift) & 0xFF);
        }
        entries += std::string(2, '\0');
      }
      out += fmt::format(
                 "{} 0 obj<</Type/XRef/W[1 4 2]/Index[7 3]/Size 10/Length 9 0 R/Root 8 0 R"
                 "/Encrypt 7 0 R{}>>stream\n",
                 100 + k, link) +
             entries + "\nendstream endobj\n";
    } else {
      out += fmt::format(
          "xref\n7 2\n{:010d} 00000 n \n{:010d} 00000 n \ntrailer\n<</Size 9/Root 8 0 R"
          "/Encrypt 7 0 R{}>>\n",
          at + 1, at + 2, link);
    }
    prev = at;
  }
  return out + fmt::format("startxref\n{}\n%%EOF\n", prev);
}

TEST(XRefIndexTest, Issue70FailedLookupsWhileOpeningCostTheEntriesOnce) {
  for (bool streams : {false, true}) {
    std::size_t reads = 0;
    for (int n : {100, 400}) {
      SCOPED_TRACE(fmt::format("{} sections of {}", n, streams ? "streams" : "tables"));
      const std::string pdf = failing_sections(n, streams);
      auto doc = open_doc(pdf);
      ASSERT_TRUE(doc);
      ASSERT_EQ(doc->xrefs().size(), static_cast<std::size_t>(n) + 1);  // and the scan's
      EXPECT_EQ(doc->security_handler(), nullptr);
      EXPECT_TRUE(doc->catalog().contains("Pages"));
      // Objects 7 and 8 (and 9) have n entries each; each is tried once.
      EXPECT_LE(doc->entries_tried(), (streams ? 3u : 2u) * n + 8) << doc->entries_tried();
      // 7 and 8 are looked up once whatever n; 9 once per stream read after the first.
      const std::size_t expected = streams ? n - 1 : 0;
      if (reads == 0) reads = doc->object_reads() - expected;
      EXPECT_EQ(doc->object_reads() - expected, reads);
    }
  }
}

}  // namespace
}  // namespace kordune
