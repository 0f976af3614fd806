// The graphics-state operators: q, Q, cm, w, J, j, M, d, ri, i, gs, and the bound on saves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/recording_device.h"

namespace kordune {
namespace {

using interp_test::dash_values;
using interp_test::Interp;
using Log = std::vector<std::string>;

TEST(GraphicsStateOpsTest, CmMultipliesOntoTheCurrentMatrixAndTellsTheDevice) {
  Interp in;
  EXPECT_EQ(in.run("1 0 0 1 10 20 cm"), Log{"set_ctm (1 0 0 1 10 20)"});
  // The operand matrix applies first: scaling by 2 then translating by (10, 20).
  EXPECT_EQ(in.run("2 0 0 2 0 0 cm"), Log{"set_ctm (2 0 0 2 10 20)"});
  EXPECT_EQ(in.run("1 0 0 1 5 0 cm"), Log{"set_ctm (2 0 0 2 20 20)"});
}

TEST(GraphicsStateOpsTest, CmUsesTheTopSixOperandsAndNeedsSixNumbers) {
  const std::pair<const char*, Log> cases[] = {
      {"9 2 0 0 2 3 4 cm", Log{"set_ctm (2 0 0 2 3 4)"}},
      {"2 0 0 2 3 cm", Log{}},
      {"2 0 /x 2 3 4 cm", Log{}},
      {"2 0 0 2 3 4 foo cm", Log{}},  // the unknown keyword drops the operands
  };
  for (const auto& [content, expected] : cases) {
    Interp in;
    EXPECT_EQ(in.run(content), expected) << content;
  }
}

TEST(GraphicsStateOpsTest, SaveAndRestoreBringBackMatrixTextAndGraphicState) {
  Interp in;
  const Log log = in.run("1 w [2] 1 d q 2 0 0 2 0 0 cm 5 w [] 0 d 3 J Q");
  EXPECT_EQ(log, (Log{"set_ctm (2 0 0 2 0 0)", "set_ctm (1 0 0 1 0 0)"}));
  EXPECT_EQ(in.state().ctm, Matrix::identity());
  EXPECT_EQ(in.state().graphicstate.linewidth, 1.0);
  EXPECT_EQ(dash_values(in.state().graphicstate),
            (std::pair<std::vector<double>, double>{{2.0}, 1.0}));
  EXPECT_EQ(in.state().graphicstate.linecap, std::nullopt);
  EXPECT_TRUE(in.state().gstack.empty());
}

TEST(GraphicsStateOpsTest, SaveKeepsNeitherPathNorCurrentPoint) {
  Interp in;
  EXPECT_EQ(in.run("0 0 m q 5 5 l Q 7 7 l S"),
            (Log{"set_ctm (1 0 0 1 0 0)", "paint_path stroke [m 0 0, l 5 5, l 7 7]"}));
}

TEST(GraphicsStateOpsTest, RestoreWithoutSaveDoesNothing) {
  Interp in;
  in.run("2 0 0 2 0 0 cm");
  EXPECT_EQ(in.run("Q Q"), Log{});
  EXPECT_EQ(in.state().ctm, (Matrix{2, 0, 0, 2, 0, 0}));
}

TEST(GraphicsStateOpsTest, LineWidthIsScaledByTheMatrixOfItsMoment) {
  struct Case {
    const char* content;
    double width;
  };
  const Case cases[] = {
      {"1.5 w", 1.5},
      {"2 0 0 2 0 0 cm 1.5 w", 3.0},
      {"0 3 -3 0 0 0 cm 2 w", 6.0},
      {"2 0 0 2 0 0 cm 3 w 0.5 0 0 0.5 0 0 cm", 6.0},  // a later cm does not rescale
      {"4 w /x w", 4.0},
      {"w", 0.0},
  };
  for (const Case& c : cases) {
    Interp in;
    in.run(c.content);
    EXPECT_EQ(in.state().graphicstate.linewidth, c.width) << c.content;
  }
}

TEST(GraphicsStateOpsTest, CapJoinMiterIntentAndFlatness) {
  Interp in;
  in.run("2.9 J -2.9 j 4 M /Perceptual ri 0.5 i");
  const PDFGraphicState& gs = in.state().graphicstate;
  EXPECT_EQ(gs.linecap, 2);
  EXPECT_EQ(gs.linejoin, -2);
  EXPECT_EQ(gs.miterlimit, 4.0);
  EXPECT_EQ(gs.intent, "Perceptual");
  EXPECT_EQ(gs.flatness, 0.5);

  // Mistyped operands change nothing; "gs" never changes the state.
  in.run("(x) J /y j /z M 3 ri (f) i /GS0 gs");
  EXPECT_EQ(in.state().graphicstate, gs);
}

TEST(GraphicsStateOpsTest, DashTakesPhaseThenArrayWithDefaults) {
  using Dash = std::optional<std::pair<std::vector<double>, double>>;
  const std::pair<const char*, Dash> cases[] = {
      {"[3 /x 5] 2 d", Dash{{{3.0, 5.0}, 2.0}}},
      {"(s) 1 d", Dash{{{}, 1.0}}},
      {"(a) (b) d", Dash{{{}, 0.0}}},
      {"[1 2] /p d", Dash{{{1.0, 2.0}, 0.0}}},
      {"5 d", std::nullopt},
      {"7 [4] 0 d", Dash{{{4.0}, 0.0}}},
  };
  for (const auto& [content, expected] : cases) {
    Interp in;
    in.run(content);
    EXPECT_EQ(dash_values(in.state().graphicstate), expected) << content;
  }
}

// Saves beyond the bound are ignored with their matching restores.
TEST(GraphicsStateOpsTest, SavesBeyondTheDepthBoundAreIgnoredWithTheirRestores) {
  InterpreterLimits limits;
  limits.max_gstack_depth = 2;
  Interp in(limits);
  in.run("q 2 0 0 2 0 0 cm q 1 0 0 1 5 0 cm q 1 0 0 1 0 7 cm");
  EXPECT_EQ(in.state().gstack.size(), 2u);
  EXPECT_EQ(in.state().gstack.ignored_saves(), 1u);

  // The first Q matches the ignored q: no restore, no device call.
  EXPECT_EQ(in.run("Q"), Log{});
  EXPECT_EQ(in.state().ctm, (Matrix{2, 0, 0, 2, 10, 14}));
  EXPECT_EQ(in.run("Q Q"), (Log{"set_ctm (2 0 0 2 0 0)", "set_ctm (1 0 0 1 0 0)"}));
  EXPECT_EQ(in.run("Q"), Log{});
  EXPECT_EQ(in.state().gstack.ignored_saves(), 0u);
}

TEST(GraphicsStateOpsTest, DefaultBoundHoldsAThousandSaves) {
  Interp in;
  std::string content;
  for (int k = 0; k < 1003; ++k) content += "q ";
  in.run(content);
  EXPECT_EQ(in.state().gstack.size(), 1000u);
  EXPECT_EQ(in.state().gstack.ignored_saves(), 3u);
}

TEST(GraphicsStateOpsTest, SavesBeyondTheByteBoundAreIgnored) {
  InterpreterLimits limits;
  limits.max_gstack_bytes = 200;
  Interp in(limits);
  // A dash of 20 numbers holds 160 bytes: one save fits; a save of another such dash would pass
  // the bound, and every save after an ignored one is ignored too, so restores stay paired.
  in.run(
      "[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20] 0 d q "
      "[21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40] 0 d q [] 0 d q");
  EXPECT_EQ(in.state().gstack.size(), 1u);
  EXPECT_EQ(in.state().gstack.ignored_saves(), 2u);
  in.run("Q Q");
  EXPECT_EQ(in.state().graphicstate.dash->first->size(), 0u);  // not restored yet
  in.run("Q");
  EXPECT_EQ(in.state().graphicstate.dash->first->front(), 1.0);
}

// Saved states share the dash array, so it counts once against the byte bound however
// many saves hold it; parts of their own still count for each state.
TEST(GraphicsStateOpsTest, SharedPartsCountOnceAgainstTheByteBound) {
  InterpreterLimits limits;
  limits.max_gstack_bytes = 200;
  Interp in(limits);
  std::string content = "[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20] 0 d ";
  for (int k = 0; k < 50; ++k) content += "q ";
  in.run(content);
  EXPECT_EQ(in.state().gstack.size(), 50u);
  EXPECT_EQ(in.state().gstack.ignored_saves(), 0u);
  // Restoring to the first save and saving again reuses the same dash.
  std::string restore;
  for (int k = 0; k < 49; ++k) restore += "Q ";
  in.run(restore + "q");
  EXPECT_EQ(in.state().gstack.size(), 2u);
  EXPECT_EQ(in.state().gstack.ignored_saves(), 0u);
  // A font name of 60 bytes of its own passes the bound together with the dash.
  in.run("/" + std::string(60, 'F') + " 12 Tf q");
  EXPECT_EQ(in.state().gstack.size(), 2u);
  EXPECT_EQ(in.state().gstack.ignored_saves(), 1u);
}

}  // namespace
}  // namespace kordune
