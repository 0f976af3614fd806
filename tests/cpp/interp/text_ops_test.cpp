// The text operators: text objects, text-state parameters, line positioning and the four
// showing operators, as the device sees them in render_string.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/ops_test_util.h"

namespace kordune {
namespace {

using interp_test::Log;
using interp_test::PageRun;

constexpr std::string_view kFonts = "<< /Font << /F1 5 0 R /F2 6 0 R >> >>";

// Two standard fonts for kFonts: F1 (Helvetica) and F2 (Courier).
void add_fonts(PageRun& page) {
  page.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
      .object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
}

// The render_string line for `seq` under the given text-state values.
struct Shown {
  std::string seq;
  std::string font = "-=none";
  std::string size = "0";
  std::string tc = "0", tw = "0", tz = "100", tl = "0", tr = "0", ts = "0";
  std::string tm = "(1 0 0 1 0 0)";
  std::string line = "0 0";
  std::string ncs = "DeviceGray";
  std::string ncolor = "gray 0";

  std::string text() const {
    return fmt::format(
        "render_string {} {} {} Tc {} Tw {} Tz {} TL {} Tr {} Ts {} Tm {} line ({}) ncs {} ncolor "
        "{}",
        seq, font, size, tc, tw, tz, tl, tr, ts, tm, line, ncs, ncolor);
  }
};

TEST(TextOpsTest, GoldenLogOfATextObjectWithEveryStateAndShowingOperator) {
  PageRun page;
  add_fonts(page);
  page.device.advance_per_string = 7;
  const Log log = page.run(kFonts,
                           "BT /F1 10 Tf 1 Tc 2 Tw 50 Tz 14 TL 3.7 Tr 5 Ts "
                           "2 0 0 2 10 10 Tm 5 6 Td (Hi) Tj [(A) -120 (B) /X 3] TJ "
                           "T* (q) ' 4 0.5 (dq) \" 0 -20 TD (d) Tj /F2 8 Tf (c) Tj ET");
  const std::string f1 = "F1=Helvetica";
  const Shown state{.font = f1,
                    .size = "10",
                    .tc = "1",
                    .tw = "2",
                    .tz = "50",
                    .tl = "-14",
                    .tr = "3",
                    .ts = "5",
                    .tm = "(2 0 0 2 20 22)"};
  Shown hi = state, tj = state, quote = state, dquote = state, td = state, courier = state;
  hi.seq = "[(Hi)]";
  tj.seq = "[(A), -120, (B), 3]";
  tj.line = "7 0";  // the device's advance after "Hi" is kept until a line operator
  // "T*" and then "'" each move down by the leading (-14, scaled by d = 2).
  quote.seq = "[(q)]";
  quote.tm = "(2 0 0 2 20 -34)";
  dquote.seq = "[(dq)]";
  dquote.tm = "(2 0 0 2 20 -62)";
  dquote.tw = "4";
  dquote.tc = "0.5";
  // "TD" 0 -20 moves by -40 in page units and makes the leading -20.
  td.seq = "[(d)]";
  td.tm = "(2 0 0 2 20 -102)";
  td.tw = "4";
  td.tc = "0.5";
  td.tl = "-20";
  courier = td;
  courier.seq = "[(c)]";
  courier.font = "F2=Courier";
  courier.size = "8";
  courier.line = "7 0";
  EXPECT_EQ(log,
            (Log{hi.text(), tj.text(), quote.text(), dquote.text(), td.text(), courier.text()}));
}

TEST(TextOpsTest, LineOperatorsMoveTheLineStartAndResetTheLinePosition) {
  struct Case {
    const char* content;
    const char* tm;
    const char* tl;
  };
  const Case cases[] = {
      {"BT 14 TL T* (x) Tj", "(1 0 0 1 0 -14)", "-14"},
      {"BT 0 -14 TD T* (x) Tj", "(1 0 0 1 0 -28)", "-14"},
      {"BT 2 0 0 2 100 200 Tm 5 10 Td (x) Tj", "(2 0 0 2 110 220)", "0"},
      {"BT 2 0 0 2 10 10 Tm 5 6 Td (x) Tj", "(2 0 0 2 20 22)", "0"},
      // A rotated text matrix: the move is expressed in text space.
      {"BT 0 1 -1 0 50 50 Tm 10 0 Td 3 TL T* (x) Tj", "(0 1 -1 0 53 60)", "-3"},
      // "Tm" replaces the matrix, it does not multiply it onto the old one.
      {"BT 2 0 0 2 0 0 Tm 1 0 0 1 7 8 Tm (x) Tj", "(1 0 0 1 7 8)", "0"},
      // "BT" resets the text matrix but not the leading.
      {"BT 1 0 0 1 7 8 Tm 9 TL ET BT (x) Tj", "(1 0 0 1 0 0)", "-9"},
      // Operators outside a text object work on the matrix in force.
      {"5 5 Td (x) Tj", "(1 0 0 1 5 5)", "0"},
      // Too few or mistyped operands: nothing moves.
      {"BT 5 Td 1 2 3 4 5 Tm /N 5 TD (x) Tj", "(1 0 0 1 0 0)", "0"},
  };
  for (const Case& c : cases) {
    interp_test::OpsInterp in;
    in.device.advance_per_string = 3;
    const Log log = in.run(c.content);
    ASSERT_EQ(log.size(), 1u) << c.content;
    Shown expected{.seq = "[(x)]", .tl = c.tl, .tm = c.tm};
    EXPECT_EQ(log[0], expected.text()) << c.content;
  }
}

TEST(TextOpsTest, LinePositionIsResetOnlyByLineOperators) {
  interp_test::OpsInterp in;
  in.device.advance_per_string = 5;
  const Log log =
      in.run("BT (a) Tj (b) Tj 0 0 Td (c) Tj 1 0 0 1 0 0 Tm (d) Tj T* (e) Tj BT (f) Tj");
  std::vector<std::string> lines;
  for (const std::string& line : log) {
    const std::size_t start = line.find("line (") + 5;
    lines.push_back(line.substr(start, line.find(')', start) + 1 - start));
  }
  EXPECT_EQ(lines,
            (std::vector<std::string>{"(0 0)", "(5 0)", "(0 0)", "(0 0)", "(0 0)", "(0 0)"}));
}

TEST(TextOpsTest, ShowingOperatorsTakeTheirOperandsAsSpecified) {
  struct Case {
    const char* content;
    std::vector<std::string> seqs;  // the sequence of each render_string, in order
  };
  const Case cases[] = {
      {"(abc) Tj", {"[(abc)]"}},
      {"5 Tj /N Tj [(a)] Tj", {}},
      {"[(A) -120 (B) /X 3 true [(n)] << >>] TJ", {"[(A), -120, (B), 3]"}},
      {"[] TJ", {"[]"}},
      {"(s) TJ 5 TJ", {}},
      {"(q) '", {"[(q)]"}},
      {"5 ' /N '", {}},
      {"1 2 (dq) \"", {"[(dq)]"}},
      // The double quote acts with three operands of any kind.
      {"1 2 /N \"", {"[()]"}},
      {"2 (dq) \"", {}},
      {"(s) (t) Tj", {"[(t)]"}},
  };
  for (const Case& c : cases) {
    interp_test::OpsInterp in;
    std::vector<std::string> seqs;
    for (const std::string& line : in.run(c.content)) {
      const std::size_t start = line.find('[');
      seqs.push_back(line.substr(start, line.find("] ", start) + 1 - start));
    }
    EXPECT_EQ(seqs, c.seqs) << c.content;
  }
}

TEST(TextOpsTest, QuoteOperatorsCountTheirOperandsAndDefaultNonNumbersToZero) {
  struct Case {
    const char* content;
    const char* tw;
    const char* tc;
    const char* tm;
    std::size_t shown;
  };
  const Case cases[] = {
      {"BT 10 TL 1 2 (a) \"", "1", "2", "(1 0 0 1 0 -10)", 1},
      {"BT 10 TL 3 4 /N \"", "3", "4", "(1 0 0 1 0 -10)", 1},
      {"BT 10 TL /A /B (a) \"", "0", "0", "(1 0 0 1 0 -10)", 1},
      // Too few operands: no spacing, no line move, nothing shown.
      {"BT 10 TL 7 Tw 2 (a) \"", "7", "0", "(1 0 0 1 0 0)", 0},
      // "'" with a non-string does not move either.
      {"BT 10 TL 5 '", "0", "0", "(1 0 0 1 0 0)", 0},
  };
  for (const Case& c : cases) {
    interp_test::OpsInterp in;
    const Log log = in.run(std::string(c.content) + " (probe) Tj");
    ASSERT_EQ(log.size(), c.shown + 1) << c.content;
    Shown probe{.seq = "[(probe)]", .tc = c.tc, .tw = c.tw, .tl = "-10", .tm = c.tm};
    EXPECT_EQ(log.back(), probe.text()) << c.content;
  }
}

TEST(TextOpsTest, TfSetsTheFontFromTheResourcesAndFallsBackAsSpecified) {
  struct Case {
    const char* content;
    const char* font;
    const char* size;
  };
  const Case cases[] = {
      {"/F1 9 Tf", "F1=Helvetica", "9"},
      {"/F1 9.5 Tf /F2 7 Tf", "F2=Courier", "7"},
      // Only one operand: nothing changes.
      {"/F1 9 Tf /F2 Tf", "F1=Helvetica", "9"},
      // A size that is not a number gives 12.
      {"/F2 /big Tf", "F2=Courier", "12"},
      // A name missing from the resources keeps the font and records the name.
      {"/F1 9 Tf /Missing 11 Tf", "Missing=Helvetica", "11"},
      {"/Missing 11 Tf", "Missing=none", "11"},
      // A name operand that is not a name records the empty name.
      {"/F1 9 Tf 3 4 Tf", "=Helvetica", "4"},
      // "BT" keeps the font.
      {"/F2 6 Tf BT", "F2=Courier", "6"},
  };
  for (const Case& c : cases) {
    PageRun page;
    add_fonts(page);
    const Log log = page.run(kFonts, std::string(c.content) + " (x) Tj");
    ASSERT_EQ(log.size(), 1u) << c.content;
    Shown expected{.seq = "[(x)]", .font = c.font, .size = c.size};
    EXPECT_EQ(log[0], expected.text()) << c.content;
  }
}

TEST(TextOpsTest, SpacingScalingRiseAndRenderModeAreStoredAsGiven) {
  struct Case {
    const char* content;
    Shown expected;
  };
  const Case cases[] = {
      {"1.5 Tc -2 Tw 50 Tz 4 Ts", {.tc = "1.5", .tw = "-2", .tz = "50", .ts = "4"}},
      {"12 TL", {.tl = "-12"}},
      {"-3 TL", {.tl = "3"}},
      {"3.7 Tr", {.tr = "3"}},
      {"-2.9 Tr", {.tr = "-2"}},
      {"4294967303 Tr", {.tr = "7"}},
      // "1e30" reads as 1 and an unknown operator "e30", which drops the 1.
      {"1e30 Tr", {}},
      // Mistyped operands leave every value as it was.
      {"/N Tc (s) Tw [1] Tz /N TL /N Tr /N Ts", {}},
  };
  for (const Case& c : cases) {
    interp_test::OpsInterp in;
    const Log log = in.run(std::string(c.content) + " (x) Tj");
    ASSERT_EQ(log.size(), 1u) << c.content;
    Shown expected = c.expected;
    expected.seq = "[(x)]";
    EXPECT_EQ(log[0], expected.text()) << c.content;
  }
}

TEST(TextOpsTest, InvisibleTextIsStillHandedToTheDevice) {
  // Render modes 3 and 7 draw nothing visible; the device decides, so the interpreter hands
  // the text over like any other and the device's advance still applies.
  interp_test::OpsInterp in;
  in.device.advance_per_string = 4;
  const Log log = in.run("BT 3 Tr (a) Tj 7 Tr (b) Tj 0 Tr (c) Tj");
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], (Shown{.seq = "[(a)]", .tr = "3"}.text()));
  EXPECT_EQ(log[1], (Shown{.seq = "[(b)]", .tr = "7", .line = "4 0"}.text()));
  EXPECT_EQ(log[2], (Shown{.seq = "[(c)]", .line = "8 0"}.text()));
}

TEST(TextOpsTest, SaveAndRestoreCoverTheWholeTextState) {
  PageRun page;
  add_fonts(page);
  const Log log = page.run(kFonts,
                           "BT /F1 9 Tf 2 Tc 5 TL 1 0 0 1 3 4 Tm q /F2 5 Tf 9 Tc 0 TL 7 Tr "
                           "1 0 0 1 50 60 Tm Q (x) Tj ET");
  // "Q" sends the restored matrix first.
  EXPECT_EQ(log, (Log{"set_ctm (1 0 0 1 0 0)", Shown{.seq = "[(x)]",
                                                     .font = "F1=Helvetica",
                                                     .size = "9",
                                                     .tc = "2",
                                                     .tl = "-5",
                                                     .tm = "(1 0 0 1 3 4)"}
                                                   .text()}));
}

TEST(TextOpsTest, ShownTextCarriesTheNonStrokingColourSpaceAndColour) {
  interp_test::OpsInterp in;
  const Log log = in.run("1 0 0 rg 0.5 G (a) Tj /DeviceCMYK cs 0 0 0 1 sc (b) Tj");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], (Shown{.seq = "[(a)]", .ncs = "DeviceRGB", .ncolor = "rgb 1 0 0"}.text()));
  EXPECT_EQ(log[1], (Shown{.seq = "[(b)]", .ncs = "DeviceCMYK", .ncolor = "cmyk 0 0 0 1"}.text()));
}

}  // namespace
}  // namespace kordune
