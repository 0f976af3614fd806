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

}  // namespace
}  // namespace kordune
