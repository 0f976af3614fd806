#include "core/document/xref_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/document/object_header_scan.h"
#include "core/parser/pdf_parser.h"
#include "document/document_test_util.h"
#include "support/pdf_builder.h"

namespace kordune {
namespace {

using testing::to_bytes;
using testing::span_of;

// The classic table at the start of `table`, its trailer bounded as in a file of those bytes.
Result<XRef> load_table(std::string_view table) {
  ObjectExtents extents(span_of(table));
  return load_traditional_xref(span_of(table), 0, extents);
}

TEST(XRefReaderTest, ReadNumber) {
  struct Case {
    std::string_view input;
    std::int64_t value;
    std::size_t used;
  };
  const Case ok[] = {{"123 ", 123, 3}, {"-45x", -45, 3}, {"007", 7, 3},
                     {"-9223372036854775808", INT64_MIN, 20}};
  for (const Case& c : ok) {
    auto r = read_number(span_of(c.input));
    ASSERT_TRUE(r.has_value()) << c.input;
    EXPECT_EQ(r->first, c.value);
    EXPECT_EQ(r->second, c.used);
  }
  const std::pair<std::string_view, std::string_view> bad[] = {
      {"", "expected number"}, {" 1", "expected number"}, {"+1", "expected number"},
      {"-", "expected number"}, {"9223372036854775808", "invalid number"}};
  for (const auto& [input, message] : bad) {
    auto r = read_number(span_of(input));
    ASSERT_FALSE(r.has_value()) << input;
    EXPECT_EQ(r.error().text(), message);
  }
  EXPECT_EQ(read_bytes_as_int({}), 0u);
  const std::uint8_t be[] = {0x01, 0x02, 0x03};
  EXPECT_EQ(read_bytes_as_int(be), 0x010203u);
}

TEST(XRefReaderTest, FindStartxref) {
  using namespace std::string_literals;
  const std::string filler(2000, '%');
  struct Case {
    std::string data;
    std::optional<std::size_t> offset;
  };
  const Case cases[] = {
      {"junk startxref  \r\n  1234", 1234},
      {"startxref 1 startxref 2\n%%EOF", 2},            // the last one wins
      {"startxref\t\f\0 1234"s, 1234},                  // every PDF blank is skipped
      {"startxref\v1234", std::nullopt},                // vertical tab is none
      {"startxref 12" + filler, std::nullopt},          // outside the last 1024 bytes
      {"startxref   ", std::nullopt},
      {"startxref x", std::nullopt},
      {"startxref 99999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    auto r = find_startxref(span_of(c.data));
    EXPECT_EQ(r.has_value(), c.offset.has_value()) << c.data.substr(0, 40);
    if (r && c.offset) {
      EXPECT_EQ(*r, *c.offset);
    }
    if (!r) {
      EXPECT_EQ(r.error().kind(), PdfError::Kind::NoValidXRef);
    }
  }
  auto small = find_startxref(span_of("12345678"));
  ASSERT_FALSE(small.has_value());
  EXPECT_EQ(small.error().text(), "PDF too small");
}

std::map<std::uint32_t, std::size_t> offsets(const XRef& x) {
  std::map<std::uint32_t, std::size_t> out;
  for (const auto& [id, e] : x.offsets) out[id] = e.offset;
  return out;
}

TEST(XRefReaderTest, ClassicTableSubsections) {
  struct Case {
    std::string table;
    std::map<std::uint32_t, std::size_t> expected;
  };
  const Case cases[] = {
      // The free-list head announced from object 1 shifts the subsection down by one.
      {"xref\n1 3\n0000000000 65535 f \n0000000010 00000 n \n0000000020 00000 n \ntrailer\n<<>>",
       {{1, 10}, {2, 20}}},
      {"xref\n1 3\n0000000000 00000 f \n0000000010 00000 n \n0000000020 00000 n \ntrailer\n<<>>",
       {{2, 10}, {3, 20}}},
      {"xref\n0 2\n0000000000 65535 f \n0000000010 00000 n \ntrailer\n<<>>", {{1, 10}}},
      // Several spaces between fields, short lines and several subsections.
      {"xref\n0 1\n0 65535 f\n5 2\n100   0    n\r\n200 0 n\r\ntrailer <<>>", {{5, 100}, {6, 200}}},
      // Free and unknown types record nothing; no trailer keyword at all is fine.
      {"xref\n7 3\n10 0 n\n20 0 f\n30 0 x\n", {{7, 10}}},
      // A count of zero, then a real subsection.
      {"xref\n3 0\n4 1\n44 0 n\ntrailer\n<<>>", {{4, 44}}},
      // Object numbers past 32 bits, or a negative start, name no object: no entry.
      {"xref\n4294967295 2\n10 0 n\n20 0 n\ntrailer\n<<>>", {{4294967295u, 10}}},
      {"xref\n-1 2\n10 0 n\n20 0 n\n5 1\n50 0 n\ntrailer\n<<>>", {{5, 50}}},
  };
  for (const Case& c : cases) {
    auto r = load_table(c.table);
    ASSERT_TRUE(r.has_value()) << c.table;
    EXPECT_EQ(offsets(*r), c.expected) << c.table;
  }
}

TEST(XRefReaderTest, ClassicTableErrors) {
  const std::string_view bad[] = {
      // Offset and generation on different lines: only spaces are skipped inside an entry.
      "xref\n0 1\n10\n0 n\ntrailer\n<<>>",
      // The count promises more entries than there are.
      "xref\n0 3\n10 0 n\n20 0 n\ntrailer\n<< /Size 3 >>",
      "xref\nabc",
  };
  for (std::string_view table : bad) {
    EXPECT_FALSE(load_table(table).has_value()) << table;
  }
}

TEST(XRefReaderTest, ClassicTrailerIsReadWhenPresent) {
  auto r = load_table("xref\n0 1\n0 65535 f\ntrailer\n<< /Size 1 /Root 1 0 R >>");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r->trailer.get("Size")->int_if(), 1);
  auto broken = load_table("xref\n0 1\n0 65535 f\ntrailer\n<< /Size ");
  ASSERT_TRUE(broken.has_value());
  EXPECT_TRUE(broken->trailer.empty());
}

Dict xref_dict(std::string_view w, std::string_view extra = "") {
  std::string text = "<< /Type /XRef /Size 3 " + std::string(w) + " " + std::string(extra) + " >>";
  auto object = PDFParser(text).parse_object();
  return *object->dict_if();
}

TEST(XRefReaderTest, XRefStreamLayoutErrors) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "missing W in xref stream"},
      {"/W [1 2]", "W must have 3 elements"},
      {"/W [1 -2 1]", "invalid W in xref stream"},
  };
  for (const auto& [w, message] : cases) {
    auto r = read_xref_stream_layout(xref_dict(w));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), message);
  }
  EXPECT_EQ(read_xref_stream_layout(xref_dict("/W 3")).error().kind(), PdfError::Kind::TypeError);
  auto no_index = read_xref_stream_layout(xref_dict("/W [1 2 1]"));
  ASSERT_TRUE(no_index.has_value());
  EXPECT_EQ(no_index->ranges.size(), 1u);
  auto odd = read_xref_stream_layout(xref_dict("/W [1 2 1]", "/Index [5]"));
  ASSERT_TRUE(odd.has_value());
  EXPECT_TRUE(odd->ranges.empty());
}

TEST(XRefReaderTest, XRefStreamEntries) {
  // /W [0 2 1]: every entry is type 1.
  const std::uint8_t data[] = {0x00, 0x10, 0x00, 0x00, 0x20, 0x03};
  auto layout = read_xref_stream_layout(xref_dict("/W [0 2 1]", "/Index [7 2]"));
  XRef x = xref_from_stream(*layout, data, xref_dict("/W [0 2 1]", "/Root 1 0 R /Index [7 2]"));
  EXPECT_EQ(offsets(x), (std::map<std::uint32_t, std::size_t>{{7, 0x10}, {8, 0x20}}));
  EXPECT_EQ(x.offsets.at(8).genno, 3u);
  // The trailer keeps everything but the stream keys.
  EXPECT_TRUE(x.trailer.contains("Root"));
  EXPECT_TRUE(x.trailer.contains("Type"));
  EXPECT_FALSE(x.trailer.contains("W"));
  EXPECT_FALSE(x.trailer.contains("Index"));

  // Type 2 entries, a type 0 entry, and ranges cut short by the data.
  const std::uint8_t mixed[] = {2, 0, 9, 4, 0, 0, 0, 0, 1, 0, 50, 0, 2, 0, 9};
  auto l2 = read_xref_stream_layout(xref_dict("/W [1 2 1]", "/Index [10 3 20 5]"));
  XRef y = xref_from_stream(*l2, mixed, {});
  ASSERT_EQ(y.offsets.size(), 2u);
  EXPECT_TRUE(y.offsets.at(10).in_stream);
  EXPECT_EQ(*y.offsets.at(10).stream_objid, 9u);
  EXPECT_EQ(y.offsets.at(10).offset, 4u);
  EXPECT_EQ(y.offsets.at(12).offset, 50u);
}

TEST(XRefReaderTest, XRefStreamSizesNeverExceedTheData) {
  const std::uint8_t data[] = {1, 0, 10, 0};
  // Widths of nothing with a huge /Size describe nothing at all.
  auto zero = read_xref_stream_layout(xref_dict("/W [0 0 0]", "/Index [0 4000000000]"));
  EXPECT_TRUE(xref_from_stream(*zero, data, {}).offsets.empty());
  // A huge count is bounded by the entries the data holds.
  auto huge = read_xref_stream_layout(xref_dict("/W [1 2 1]", "/Index [0 4000000000]"));
  EXPECT_EQ(xref_from_stream(*huge, data, {}).offsets.size(), 1u);
  // Widths larger than the data.
  auto wide = read_xref_stream_layout(xref_dict("/W [1 99999999999 1]"));
  EXPECT_TRUE(xref_from_stream(*wide, data, {}).offsets.empty());
}

TEST(XRefReaderTest, ObjectHeaderScanMatchesThePattern) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view data;
    std::vector<std::pair<std::string, std::size_t>> headers;  // "num gen", start
  };
  const Case cases[] = {
      {"1 0 obj", {{"1 0", 0}}},
      {"x12 0 obj<<>>", {{"12 0", 1}}},
      {"5 6 7 obj", {{"6 7", 2}}},
      {"1\t0\r\nobj 2 0 objx 3 0 obj_ 4 0 endobj 5  0  obj", {{"1 0", 0}, {"5 0", 38}}},
      {"10 0obj 1 0 xobj", {}},
      {"7\v0 obj 8\0" "0\fobj"sv, {{"8 0", 8}}},  // vertical tab is no blank, NUL is one
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::size_t>> found;
    scan_object_headers(span_of(c.data), [&](const ObjectHeaderMatch& m) {
      found.emplace_back(std::string(m.number) + " " + std::string(m.generation), m.start);
    });
    EXPECT_EQ(found, c.headers) << c.data;
  }
}

}  // namespace
}  // namespace kordune
