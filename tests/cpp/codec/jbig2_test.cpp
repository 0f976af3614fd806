#include "core/codec/jbig2.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/hex.h"

namespace kordune {
namespace {

using testing::hex;
using testing::unhex;

std::vector<Jbig2Segment> read(const std::vector<std::uint8_t>& data) {
  Result<std::vector<Jbig2Segment>> segments = Jbig2StreamReader(data).get_segments();
  EXPECT_TRUE(segments.has_value());
  return segments ? *segments : std::vector<Jbig2Segment>{};
}

std::vector<std::uint8_t> write(const std::vector<Jbig2Segment>& segments, bool fix_last_page) {
  std::vector<std::uint8_t> out;
  Result<std::size_t> written = Jbig2StreamWriter(out).write_file(segments, fix_last_page);
  EXPECT_TRUE(written.has_value());
  EXPECT_EQ(written.value_or(0), out.size());
  return out;
}

constexpr std::string_view kFileHeader = "974a42320d0a1a0a" "01" "00000001";

TEST(Jbig2Test, EmptyInputAndEmptyFile) {
  EXPECT_TRUE(read({}).empty());
  EXPECT_EQ(hex(write({}, false)), std::string(kFileHeader) + "00000001" "33" "00" "00" "00000000");
  // With the end-of-page option the end-of-file number counts one more.
  EXPECT_EQ(hex(write({}, true)), std::string(kFileHeader) + "00000002" "33" "00" "00" "00000000");
}

TEST(Jbig2Test, ReadsHeaderFieldsAndData) {
  // Segment 7, deferred, type 38, short form: 2 referred-to segments (3 and 4), retention bits
  // 0b00101; page 1; 3 bytes of data. Then segment 8, type 48, no refs, page 1, no data.
  const std::vector<std::uint8_t> data =
      unhex("00000007" "a6" "45" "03" "04" "01" "00000003" "aabbcc"
            "00000008" "30" "00" "01" "00000000");
  std::vector<Jbig2Segment> segments = read(data);
  ASSERT_EQ(segments.size(), 2u);
  const Jbig2Segment& s = segments[0];
  EXPECT_EQ(s.number, 7u);
  EXPECT_TRUE(s.flags.deferred);
  EXPECT_FALSE(s.flags.page_assoc_long);
  EXPECT_EQ(s.flags.seg_type, 38);
  EXPECT_EQ(s.retention_flags.ref_count, 2u);
  EXPECT_EQ(s.retention_flags.retain_segments, (std::vector<bool>{1, 0, 1, 0, 0}));
  EXPECT_EQ(s.retention_flags.ref_segments, (std::vector<std::uint32_t>{3, 4}));
  EXPECT_EQ(s.page_assoc, 1u);
  EXPECT_EQ(hex(s.raw_data), "aabbcc");
  // Read and written back, the segments reproduce their bytes.
  EXPECT_EQ(hex(Jbig2StreamWriter::encode_segment(segments[0])), hex(std::span(data).first(16)));
  EXPECT_EQ(hex(Jbig2StreamWriter::encode_segment(segments[1])), hex(std::span(data).subspan(16)));
}

TEST(Jbig2Test, ReferredToNumberWidthFollowsTheSegmentNumber) {
  struct Case {
    std::uint32_t number;
    std::string refs_hex;
  };
  const Case cases[] = {{200, "0102" "03"},
                        {256, "0102" "03"},
                        {300, "00010002" "0003"},
                        {65536, "00010002" "0003"},
                        {70000, "0000000100000002" "00000003"}};
  for (const Case& c : cases) {
    Jbig2Segment segment;
    segment.number = c.number;
    segment.retention_flags.ref_count = 3;
    segment.retention_flags.ref_segments = {1, 2, 3};
    std::string encoded = hex(Jbig2StreamWriter::encode_segment(segment));
    // number, flags, short-form count 3 (0x60), the referred-to numbers, page, length.
    EXPECT_EQ(encoded.substr(12), c.refs_hex + "00" "00000000") << c.number;
    EXPECT_EQ(read(unhex(encoded)).at(0).retention_flags.ref_segments,
              (std::vector<std::uint32_t>{1, 2, 3}));
  }
}

TEST(Jbig2Test, LargePageAssociationGetsTheLongForm) {
  Jbig2Segment segment;
  segment.number = 1;
  segment.page_assoc = 300;
  EXPECT_EQ(hex(Jbig2StreamWriter::encode_segment(segment)),
            "00000001" "40" "00" "0000012c" "00000000");
}

TEST(Jbig2Test, ShortFormCountsOfFiveAndSixAreWrittenInTheLongForm) {
  for (std::uint32_t count : {5u, 6u}) {
    const auto first = static_cast<std::uint8_t>(count << 5 | 0x03);
    std::string in = "00000009" "00" + hex(std::vector<std::uint8_t>{first});
    for (std::uint32_t i = 0; i < count; ++i) in += "0" + std::to_string(i + 1);
    in += "01" "00000000";
    std::vector<Jbig2Segment> segments = read(unhex(in));
    ASSERT_EQ(segments.size(), 1u);
    std::string out = hex(Jbig2StreamWriter::encode_segment(segments[0]));
    // count | 0xE0000000, then one retention byte: the five bits read (0b00011).
    EXPECT_EQ(out.substr(10, 10),
              hex(std::vector<std::uint8_t>{0xE0, 0, 0, static_cast<std::uint8_t>(count), 0x03}));
    EXPECT_EQ(read(unhex(out)).at(0).retention_flags.ref_segments,
              segments[0].retention_flags.ref_segments);
  }
}

TEST(Jbig2Test, LongFormRoundTripsItsBytes) {
  // Count 9: two retention bytes, all 8 bits of each kept.
  std::string in = "00000010" "00" "e0000009" "ffa5";
  for (int i = 1; i <= 9; ++i) in += hex(std::vector<std::uint8_t>{static_cast<std::uint8_t>(i)});
  in += "01" "00000002" "beef";
  std::vector<Jbig2Segment> segments = read(unhex(in));
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].retention_flags.ref_count, 9u);
  EXPECT_EQ(segments[0].retention_flags.retain_segments.size(), 16u);
  EXPECT_EQ(hex(Jbig2StreamWriter::encode_segment(segments[0])), in);
}

TEST(Jbig2Test, HugeLongFormCountsAreCheckedBeforeAllocating) {
  // 2^29 - 1 referred-to segments announced by a few bytes: the segment cannot be complete.
  const std::vector<std::uint8_t> data =
      unhex("00000001" "30" "00" "01" "00000000"  // one good segment first
            "00000002" "00" "ffffffff" "00");
  std::vector<Jbig2Segment> segments = read(data);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].number, 1u);
}

TEST(Jbig2Test, TruncatedSegmentsEndTheList) {
  const std::string good = "00000001" "30" "00" "01" "00000002" "abcd";
  for (std::string cut : {"0000", "00000002" "30", "00000002" "30" "00" "01" "0000",
                          "00000002" "30" "00" "01" "00000005" "abcd"}) {
    std::vector<Jbig2Segment> segments = read(unhex(good + cut));
    ASSERT_EQ(segments.size(), 1u) << cut;
    EXPECT_EQ(hex(segments[0].raw_data), "abcd");
  }
}

TEST(Jbig2Test, UnknownLengths) {
  // Any type but 38: no data, the length kept, the next segment right after the header.
  std::vector<Jbig2Segment> segments =
      read(unhex("00000001" "00" "00" "01" "ffffffff" "00000002" "30" "00" "01" "00000000"));
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_TRUE(segments[0].raw_data.empty());
  EXPECT_EQ(segments[0].data_length, kJbig2UnknownLength);
  EXPECT_EQ(hex(Jbig2StreamWriter::encode_segment(segments[0])),
            "00000001" "00" "00" "01" "ffffffff");
  // An immediate generic region of unknown length ends the list.
  segments = read(unhex("00000001" "30" "00" "01" "00000000"
                        "00000002" "26" "00" "01" "ffffffff" "aa"));
  ASSERT_EQ(segments.size(), 1u);
}

TEST(Jbig2Test, EndOfPageIsAddedForAnOpenPage) {
  const std::string region = "00000004" "26" "00" "01" "00000001" "ff";
  std::vector<Jbig2Segment> segments = read(unhex("00000003" "30" "00" "01" "00000000" + region));
  EXPECT_EQ(hex(write(segments, true)),
            std::string(kFileHeader) + "00000003" "30" "00" "01" "00000000" + region +
                "00000005" "31" "00" "01" "00000000"   // end of page 1
                "00000006" "33" "00" "00" "00000000");  // end of file
  // Without the option, or with the page closed already, no end of page is added.
  EXPECT_EQ(hex(write(segments, false)),
            std::string(kFileHeader) + "00000003" "30" "00" "01" "00000000" + region +
                "00000005" "33" "00" "00" "00000000");
  segments.push_back(Jbig2Segment::new_eop(5, 1));
  EXPECT_EQ(hex(write(segments, true)).substr(hex(write(segments, true)).size() - 22),
            "00000007" "33" "00" "00" "00000000");
  // A page above 255 gets a 4-byte association in the end of page.
  segments = read(unhex("00000001" "70" "00" "00000200" "00000000"));
  EXPECT_EQ(hex(write(segments, true)).substr(26 + 28),
            "00000002" "71" "00" "00000200" "00000000" "00000003" "33" "00" "00" "00000000");
}

// The globals and the image are read as one sequence without being joined: at every split
// point, a segment header, retention field or data may straddle the two parts.
TEST(Jbig2Test, TwoPartsReadAsOne) {
  const std::vector<std::uint8_t> whole = unhex(
      "00000001" "30" "00" "01" "00000003" "a1a2a3"
      "00000002" "06" "e0000005" "3f" "01020304" "05" "01" "00000002" "b1b2"
      "00000003" "26" "00" "01" "00000001" "c1"
      "00000004" "30" "00" "01" "00000009" "d1");  // cut short: ends the list
  const std::vector<Jbig2Segment> expected = read(whole);
  ASSERT_EQ(expected.size(), 3u);
  for (std::size_t split = 0; split <= whole.size(); ++split) {
    const std::span<const std::uint8_t> all(whole);
    Result<std::vector<Jbig2Segment>> segments =
        Jbig2StreamReader(all.first(split), all.subspan(split)).get_segments();
    ASSERT_TRUE(segments.has_value());
    ASSERT_EQ(segments->size(), expected.size()) << split;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(hex(Jbig2StreamWriter::encode_segment((*segments)[i])),
                hex(Jbig2StreamWriter::encode_segment(expected[i])))
          << split << " " << i;
    }
  }
}

// Writing segment by segment gives the bytes of write_file; the sink's failure ends it.
TEST(Jbig2Test, FileWriterStreamsThroughItsSink) {
  const std::vector<std::uint8_t> data =
      unhex("00000003" "30" "00" "01" "00000002" "abcd" "00000004" "26" "00" "01" "00000001" "ff");
  std::vector<std::uint8_t> streamed;
  std::size_t calls = 0;
  Jbig2FileWriter writer([&](std::span<const std::uint8_t> bytes) -> Result<void> {
    ++calls;
    streamed.insert(streamed.end(), bytes.begin(), bytes.end());
    return {};
  });
  ASSERT_TRUE(writer.write_header().has_value());
  Jbig2StreamReader reader(data);
  Jbig2Segment segment;
  Jbig2Data body;
  while (reader.next_segment(segment, body)) ASSERT_TRUE(writer.write_segment(segment, body));
  EXPECT_FALSE(reader.next_segment(segment, body));  // the list stays ended
  Result<std::size_t> written = writer.finish(true);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, streamed.size());
  EXPECT_EQ(hex(streamed), hex(write(read(data), true)));
  EXPECT_GT(calls, 4u);

  Jbig2FileWriter failing([](std::span<const std::uint8_t>) -> Result<void> {
    return fail(PdfError::io_from_errno(ENOSPC));
  });
  Result<void> header = failing.write_header();
  ASSERT_FALSE(header.has_value());
  EXPECT_EQ(header.error().kind(), PdfError::Kind::Io);
}

}  // namespace
}  // namespace kordune