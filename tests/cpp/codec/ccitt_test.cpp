/*
 * Checks a CCITT Group 4 fax parser and the decoder that packs its lines into bytes. Bits fed to
 * CCITTG4Parser are matched against code trees, and the decoded modes fill the current line; once
 * complete, it serves as the reference for the next line and waits for take_completed_lines to
 * collect it. CCITTFaxDecoder gives its packed rows through close(). Pixel value 1 is white and 0
 * is black. Some tests feed code bits, while others set the line, position and colour through
 * hooks and call a single step directly.
 */
#include "core/codec/ccitt.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace kordune {
namespace {

// Packs a text of '0' and '1' into bytes, most significant bit first, the tail padded with 0.
std::vector<std::uint8_t> bits(std::string_view text) {
  // Rounds up to whole bytes: 9 digits give (9 + 7) / 8 = 2 bytes. Starting from zeros means only
  // the '1' digits need work, and the padding is already there.
  std::vector<std::uint8_t> out((text.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Digit 10, for example, lands in byte 1 as 0x80 >> 2 = 0x20.
    if (text[i] == '1') out[i / 8] |= static_cast<std::uint8_t>(0x80u >> (i % 8));
  }
  return out;
}

// Dereferences the result unchecked, so the width must be one that create accepts, at most
// kMaxWidth.
CCITTG4Parser parser(std::size_t width) { return *CCITTG4Parser::create(width, false); }

// Readable only for pixels 0 and 1; other values come out as whatever character lies that far from
// '0'.
std::string line_text(const std::vector<CcittPixel>& line) {
  std::string out;
  for (CcittPixel p : line) out += static_cast<char>('0' + p);
  return out;
}

// The 12-bit end-of-line code twice, 24 bits in all, so bits() adds no padding and a byte pushed
// after it follows directly.
constexpr std::string_view kEofb = "000000000001000000000001";

TEST(CcittTest, CodeTablesAreCompleteAndFreeOfConflicts) {
  struct Tree {
    const ccitt_detail::CodeTree& tree;
    std::size_t leaves;
  };
  const Tree trees[] = {{ccitt_detail::mode_tree(), 18},
                        {ccitt_detail::white_tree(), 104},
                        {ccitt_detail::black_tree(), 104},
                        {ccitt_detail::uncompressed_tree(), 14}};
  for (const Tree& t : trees) {
    EXPECT_TRUE(t.tree.consistent());
    // A code left out of a table need not cause a conflict, so the leaf count is checked as well.
    EXPECT_EQ(t.tree.leaf_count(), t.leaves);
  }
}

TEST(CcittTest, VerticalCodesOnAWhiteReferenceLineCompleteWhiteLines) {
  for (bool reversed : {false, true}) {
    CCITTFaxDecoder decoder = *CCITTFaxDecoder::create(8, false, reversed);
    // Eight one-bit V0 codes. Each completes an 8-pixel line, which packs into one byte, hence
    // eight output bytes.
    decoder.feedbytes(std::vector<std::uint8_t>{0xFF});
    EXPECT_EQ(decoder.close(), std::vector<std::uint8_t>(8, reversed ? 0x00 : 0xFF));
  }
}

TEST(CcittTest, HorizontalModeWritesBothRuns) {
  // Horizontal, white run 3, black run 2.
  CCITTG4Parser p = parser(5);
  // The 9 code bits are padded with seven zeros, which complete no further code, so exactly one
  // line comes out.
  p.feedbytes(bits("001" "1000" "11"));
  std::vector<CompletedLine> lines = p.take_completed_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(line_text(lines[0].bits), "11100");
  EXPECT_EQ(lines[0].y, 0u);
}

TEST(CcittTest, CodesMaySpanCalls) {
  const std::vector<std::uint8_t> data = bits("001" "1000" "11" "1" "1");
  CCITTG4Parser whole = parser(5);
  whole.feedbytes(data);
  CCITTG4Parser split = parser(5);
  // The first byte is 00110001, so the black run code "11" is cut between the two calls. The
  // parser has to keep its place in the code tree from one call to the next.
  for (std::uint8_t byte : data) split.feedbytes(std::vector<std::uint8_t>{byte});
  std::vector<CompletedLine> a = whole.take_completed_lines(), b = split.take_completed_lines();
  // 11100, then two V0 codes: a0 to b1 = 3, then (black) to the line end.
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].bits, b[i].bits);
}

TEST(CcittTest, MakeUpCodesAddToTheRun) {
  // Horizontal on a 70-pixel line: white 64 (make-up) + 2, then black 4.
  CCITTG4Parser p = parser(70);
  // The make-up code 11011 does not end the white run; the terminating code 0111 adds 2 to its 64
  // and hands over to black. 66 + 4 fills the 70 pixels.
  p.feedbytes(bits(std::string("001") + "11011" + "0111" + "011"));
  std::vector<CompletedLine> lines = p.take_completed_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(line_text(lines[0].bits), std::string(66, '1') + "0000");
}

TEST(CcittTest, EndOfBlockStopsTheCall) {
  CCITTG4Parser p = parser(8);
  std::vector<std::uint8_t> data = bits(kEofb);
  data.push_back(0xFF);  // eight V0 codes that are never decoded
  p.feedbytes(data);
  EXPECT_TRUE(p.take_completed_lines().empty());
  // Position -1 is the imaginary pixel before the line, where a line starts; any decoded V0 would
  // have completed a line.
  EXPECT_EQ(p.curpos(), -1);
}

TEST(CcittTest, GetBitsShowsThePixelsBeforeThePosition) {
  CCITTG4Parser p = parser(8);
  EXPECT_EQ(p.get_bits(), "");
  // First line: horizontal, white 3, black 5. Second line: V0 moves a0 to b1 = 3.
  p.feedbytes(bits(std::string("001") + "1000" + "0011" + "1"));
  EXPECT_EQ(p.curpos(), 3);
  EXPECT_EQ(p.get_bits(), "111");
  EXPECT_EQ(p.color(), CCITTG4Parser::kBlack);
}

TEST(CcittTest, PassModeMovesToB2KeepingTheColour) {
  CCITTG4Parser p = parser(8);
  // Reference line 11100011 (white 3, black 3, white 2), then a pass code.
  p.feedbytes(bits(std::string("001") + "1000" + "10" + "001" + "0111" + "11"));
  ASSERT_EQ(p.take_completed_lines().size(), 1u);
  p.do_pass();
  // From the line start, b1 is 3 and b2 is 6 in the reference line. The pass fills up to b2 with
  // white, unlike a vertical code, which would stop at b1 and switch colour.
  EXPECT_EQ(p.curpos(), 6);
  EXPECT_EQ(p.color(), CCITTG4Parser::kWhite);
  EXPECT_EQ(p.get_bits(), "111111");
}

TEST(CcittTest, UncompressedModeAtLineStartWritesFromPositionZero) {
  CCITTG4Parser p = parser(8);
  // Uncompressed-mode entry, then the pixel codes "01" and "0001" (16 bits, no padding).
  p.feedbytes(bits(std::string("0000001111") + "01" + "0001"));
  EXPECT_EQ(p.state(), ParseState::Uncompressed);
  // Both codes write pixels equal to their own digits: 01, then 0001.
  EXPECT_EQ(p.get_bits(), "010001");
  // Leaving with "T10": one pixel 0, then white is the colour, back in mode state.
  p.feedbytes(bits("00000010"));
  EXPECT_EQ(p.state(), ParseState::Mode);
  EXPECT_EQ(p.get_bits(), "0100010");
  EXPECT_EQ(p.color(), CCITTG4Parser::kWhite);
}

TEST(CcittTest, UncompressedRunsContinueOnTheNextLine) {
  CCITTG4Parser p = parser(3);
  // The first three pixels complete a line of width 3; the other two start the next line and leave
  // the position at 2.
  p.do_uncompressed("10110");
  std::vector<CompletedLine> lines = p.take_completed_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(line_text(lines[0].bits), "101");
  EXPECT_EQ(p.get_bits(), "10");
}

TEST(CcittTest, OutputLinePacksMostSignificantBitFirst) {
  CCITTFaxDecoder decoder = *CCITTFaxDecoder::create(9, false, false);
  const std::vector<CcittPixel> pixels = {1, 0, 0, 0, 0, 0, 0, 0, 1};
  decoder.output_line(0, pixels);
  // Nine pixels need two bytes. The ninth takes the top bit of the second byte, and its other
  // seven bits are zero padding.
  EXPECT_EQ(decoder.close(), (std::vector<std::uint8_t>{0x80, 0x80}));
  // close() leaves the rows in place.
  EXPECT_EQ(decoder.close().size(), 2u);
}

TEST(CcittTest, WidthZeroCompletesEmptyLines) {
  CCITTG4Parser p = parser(0);
  p.feedbytes(std::vector<std::uint8_t>{0xFF});
  // With no pixels to fill, every V0 code completes a line at once.
  EXPECT_EQ(p.take_completed_lines().size(), 8u);
  CCITTFaxDecoder decoder = *CCITTFaxDecoder::create(0, false, false);
  // A horizontal code with white run 0 and black run 0, then V0 and a pass code; none of them may
  // produce output bytes.
  decoder.feedbytes(bits(std::string("001") + "00110101" + "0000110111" + "1" + "0001"));
  EXPECT_TRUE(decoder.close().empty());
}

TEST(CcittTest, RefusesWidthsBeyondTheLimit) {
  EXPECT_TRUE(CCITTG4Parser::create(CCITTG4Parser::kMaxWidth, false).has_value());
  // SIZE_MAX catches a limit check that does arithmetic on the width first: rounding it up with +
  // 7 would wrap to 6.
  for (std::size_t width : {CCITTG4Parser::kMaxWidth + 1, std::size_t{SIZE_MAX}}) {
    Result<CCITTG4Parser> p = CCITTG4Parser::create(width, false);
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error().kind(), PdfError::Kind::InvalidArgument);
    EXPECT_FALSE(CCITTFaxDecoder::create(width, false, true).has_value());
  }
}

TEST(CcittTest, StoredLinesThatNobodyTakesStayBounded) {
  CCITTG4Parser p = parser(CCITTG4Parser::kMaxWidth);
  p.feedbytes(std::vector<std::uint8_t>(16, 0xFF));  // 128 completed lines of 2^20 pixels
  std::vector<CompletedLine> lines = p.take_completed_lines();
  EXPECT_LE(lines.size() * CCITTG4Parser::kMaxWidth, CCITTG4Parser::kMaxStoredPixels);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().y, 127u);  // the newest lines are kept
  // y goes on counting lines that were dropped from storage.
  EXPECT_EQ(p.y(), 128u);
  // Empty lines count too.
  CCITTG4Parser empty = parser(0);
  // A quarter of the limit in bytes, at 8 codes per byte, makes twice as many lines as may be
  // stored, so half are dropped.
  empty.feedbytes(std::vector<std::uint8_t>(CCITTG4Parser::kMaxStoredLines / 4, 0xFF));
  EXPECT_EQ(empty.take_completed_lines().size(), CCITTG4Parser::kMaxStoredLines);
  EXPECT_EQ(empty.y(), 2 * CCITTG4Parser::kMaxStoredLines);
}

// Lines, positions and colours set through the test hooks may be anything; every step must stay
// within the current and reference lines.
TEST(CcittTest, StepsStayInBoundsWhateverTheHooksSet) {
  struct Case {
    std::size_t width;
    std::vector<CcittPixel> line;
    std::int64_t pos;
    CcittPixel color;
  };
  const Case cases[] = {
      {8, {}, 5, 1},
      {8, {1, 0}, 7, 0},
      {4, std::vector<CcittPixel>(20, 0), 15, 1},
      {4, {0, 0, 0, 0}, INT64_MAX, 1},
      {4, {0, 0, 0, 0}, INT64_MIN, 0},
      {4, {9, -3, 127, -128}, 2, -7},
      {0, {1, 1, 1}, 1, 1},
      {3, {0, 1, 0}, -100, 5},
  };
  for (const Case& c : cases) {
    CCITTG4Parser p = parser(c.width);
    // A first line makes the reference line of unusual length too.
    p.set_curline(c.line);
    // Places the parser at the line end before the line is flushed.
    p.set_curpos(static_cast<std::int64_t>(c.width));
    p.flush_line();
    for (int round = 0; round < 2; ++round) {
      for (std::int32_t dx : {-3, 0, 3, INT32_MIN, INT32_MAX}) {
        p.set_curline(c.line);
        p.set_curpos(c.pos);
        p.set_color(c.color);
        p.do_vertical(dx);
        // Each step may move the position, so it is set again before the next one; otherwise only
        // the first step would meet the extreme value.
        p.set_curpos(c.pos);
        p.do_pass();
        p.set_curpos(c.pos);
        // Adding such a run to the position before limiting it would overflow.
        p.do_horizontal(SIZE_MAX, SIZE_MAX);
        p.set_curpos(c.pos);
        p.do_uncompressed("0101");
        p.set_curpos(c.pos);
        (void)p.get_bits();
        p.feedbytes(std::vector<std::uint8_t>{0x5A, 0xFF, 0x00, 0x13});
      }
      p.reset_line();
    }
    EXPECT_LE(p.get_bits().size(), p.curline().size());
  }
}

TEST(CcittTest, HorizontalRunsStopAtTheLineEnd) {
  CCITTG4Parser p = parser(5);
  p.set_curline({0, 0, 0, 0, 0});
  p.set_color(1);
  p.set_curpos(1);
  // Starting in black-on-white reverse, the first run sets columns 1 and 2 to the current colour
  // 1. The second has the opposite colour 0 and is cut from 5 pixels to the 2 that remain. The
  // colour afterwards is the starting one.
  p.do_horizontal(2, 5);
  EXPECT_EQ(line_text(p.curline()), "01100");
  EXPECT_EQ(p.curpos(), 5);
  EXPECT_EQ(p.color(), 1);
}

TEST(CcittTest, GetBitsMarksValuesThatAreNotDigits) {
  CCITTG4Parser p = parser(4);
  p.set_curline({1, 0, 12, -1});
  p.set_curpos(4);
  // Each pixel gives exactly one character, so the text stays as long as the position even for 12
  // and -1.
  EXPECT_EQ(p.get_bits(), "10??");
}

}  // namespace
}  // namespace kordune
