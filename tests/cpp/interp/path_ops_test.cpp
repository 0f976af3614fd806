// Path construction and painting, as the device sees them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/recording_device.h"

namespace kordune {
namespace {

using interp_test::Interp;
using Log = std::vector<std::string>;

// The expected log holds every device call in order; an empty one means that the content must not
// reach the device at all.
struct Case {
  const char* content;
  Log expected;
};

// Each case gets its own interpreter, so a path or current point left by one cannot change the
// next. The content is added to the failure message because the cases share one check.
void expect_logs(std::span<const Case> cases) {
  for (const Case& c : cases) {
    Interp in;
    EXPECT_EQ(in.run(c.content), c.expected) << c.content;
  }
}

TEST(PathOpsTest, ConstructionOperatorsAppendOperandSegments) {
  // The shorthand curves fill in the missing control point: v puts the current point first, so 1 1
  // m 2 2 3 3 v gives c 1 1 2 2 3 3, and y repeats the end point, so 1 2 3 4 y gives c 1 2 3 4 3
  // 4. For re, the far corner is 10 + 30 = 40 and 20 + 40 = 60.
  const Case cases[] = {
      {"1 2 m 3 4 l S", {"paint_path stroke [m 1 2, l 3 4]"}},
      {"1 2 3 4 5 6 c S", {"paint_path stroke [c 1 2 3 4 5 6]"}},
      {"1 1 m 2 2 3 3 v S", {"paint_path stroke [m 1 1, c 1 1 2 2 3 3]"}},
      {"1 2 3 4 y S", {"paint_path stroke [c 1 2 3 4 3 4]"}},
      {"10 20 30 40 re S", {"paint_path stroke [m 10 20, l 40 20, l 40 60, l 10 60, h]"}},
      {"0 0 m 1 0 l h S", {"paint_path stroke [m 0 0, l 1 0, h]"}},
      // No current point or preceding move is needed.
      {"3 4 l S", {"paint_path stroke [l 3 4]"}},
      {"0.5 -2.25 m S", {"paint_path stroke [m 0.5 -2.25]"}},
  };
  expect_logs(cases);
}

TEST(PathOpsTest, OperandRulesForTooFewAndMistypedOperands) {
  // The two rules differ on the same mistake: a name before m cancels the move, while a name
  // before re is read as 0, so /n 20 30 40 re spans x from 0 to 0 + 30.
  const Case cases[] = {
      // Surplus operands below are ignored.
      {"1 2 3 m S", {"paint_path stroke [m 2 3]"}},
      // All-or-nothing: m and l need two numbers.
      {"/a 2 m S", {"paint_path stroke []"}},
      {"1 /b l S", {"paint_path stroke []"}},
      {"5 m S", {"paint_path stroke []"}},
      // Counted: too few operands does nothing, a non-number counts as 0.
      {"1 2 3 c S", {"paint_path stroke []"}},
      {"1 2 /x 4 5 6 c S", {"paint_path stroke [c 1 2 0 4 5 6]"}},
      {"/n 20 30 40 re S", {"paint_path stroke [m 0 20, l 30 20, l 30 60, l 0 60, h]"}},
      {"1 2 3 re S", {"paint_path stroke []"}},
      {"(s) 2 3 4 y S", {"paint_path stroke [c 0 2 3 4 3 4]"}},
      {"1 2 3 v S", {"paint_path stroke []"}},
      // A keyword outside the vocabulary drops the operands before it.
      {"1 2 foo m S", {"paint_path stroke []"}},
      {"1 2 obj m S", {"paint_path stroke []"}},
  };
  expect_logs(cases);
}

TEST(PathOpsTest, CurveFromCurrentPointStartsAtOriginWithoutOne) {
  const Case cases[] = {
      {"5 5 5 5 v S", {"paint_path stroke [c 0 0 5 5 5 5]"}},
      // Painting clears the current point.
      {"1 1 m S 2 2 3 3 v S", {"paint_path stroke [m 1 1]", "paint_path stroke [c 0 0 2 2 3 3]"}},
      // "re" leaves it at the rectangle's origin; "h" leaves it where it was.
      {"10 20 30 40 re 1 1 2 2 v n 4 4 m 6 6 l h 7 7 8 8 v S",
       {"paint_path stroke [m 4 4, l 6 6, h, c 6 6 7 7 8 8]"}},
  };
  expect_logs(cases);
  // The case above throws its first curve away with n, so the point that re leaves is read from
  // the state here.
  Interp in;
  in.run("10 20 30 40 re");
  EXPECT_EQ(in.state().current_point, (Point{10, 20}));
}

TEST(PathOpsTest, PaintingOperatorsSetTheirFlagsAndCloseWhereTheyShould) {
  // The lower-case s, b and b* append h before painting, while f and F give the same result. n
  // makes no device call at all.
  const Case cases[] = {
      {"0 0 m 1 1 l S", {"paint_path stroke [m 0 0, l 1 1]"}},
      {"0 0 m 1 1 l s", {"paint_path stroke [m 0 0, l 1 1, h]"}},
      {"0 0 m 1 1 l f", {"paint_path fill [m 0 0, l 1 1]"}},
      {"0 0 m 1 1 l F", {"paint_path fill [m 0 0, l 1 1]"}},
      {"0 0 m 1 1 l f*", {"paint_path fill evenodd [m 0 0, l 1 1]"}},
      {"0 0 m 1 1 l B", {"paint_path stroke fill [m 0 0, l 1 1]"}},
      {"0 0 m 1 1 l B*", {"paint_path stroke fill evenodd [m 0 0, l 1 1]"}},
      {"0 0 m 1 1 l b", {"paint_path stroke fill [m 0 0, l 1 1, h]"}},
      {"0 0 m 1 1 l b*", {"paint_path stroke fill evenodd [m 0 0, l 1 1, h]"}},
      {"0 0 m 1 1 l n", {}},
  };
  expect_logs(cases);
}

TEST(PathOpsTest, EveryPaintCallsTheDeviceEvenWithAnEmptyPath) {
  // Nothing is tidied on the way to the device: s on an empty path still appends its h, and an h
  // after re gives a second one. The second f finds an empty path because the first paint cleared
  // it.
  const Case cases[] = {
      {"S", {"paint_path stroke []"}},
      {"s", {"paint_path stroke [h]"}},
      {"b*", {"paint_path stroke fill evenodd [h]"}},
      {"f f", {"paint_path fill []", "paint_path fill []"}},
      {"10 20 30 40 re h f", {"paint_path fill [m 10 20, l 40 20, l 40 60, l 10 60, h, h]"}},
      // Clipping is not tracked: the path stays for the operator that follows.
      {"0 0 m 5 5 l W n S", {"paint_path stroke []"}},
      {"0 0 m 5 5 l W* f", {"paint_path fill [m 0 0, l 5 5]"}},
      // Ignored operators in the middle of a path change nothing.
      {"0 0 m /Sh0 sh BX 1 1 l EX 0 0 d0 S", {"paint_path stroke [m 0 0, l 1 1]"}},
  };
  expect_logs(cases);
}

TEST(PathOpsTest, PaintHandsOverTheGraphicStateOfItsMoment) {
  Interp in;
  // The width 3 is set under a scale of 2 and reaches the device as 6. Q then restores both the
  // width of 2 and the absence of a dash, which the last S shows with an empty path.
  in.run("2 w 0 0 m 1 1 l S q 2 0 0 2 0 0 cm 3 w [1 1] 0 d f Q S");
  ASSERT_EQ(in.device.painted_states.size(), 3u);
  EXPECT_EQ(in.device.painted_states[0].linewidth, 2.0);
  EXPECT_EQ(in.device.painted_states[1].linewidth, 6.0);
  EXPECT_TRUE(in.device.painted_states[1].dash.has_value());
  EXPECT_EQ(in.device.painted_states[2].linewidth, 2.0);
  EXPECT_FALSE(in.device.painted_states[2].dash.has_value());
}

TEST(PathOpsTest, PathLeftUnpaintedStaysAfterTheRun) {
  Interp in;
  EXPECT_EQ(in.run("0 0 m 1 1 l"), Log{});
  EXPECT_EQ(in.state().curpath.size(), 2u);
  // The path belongs to the interpreter state, not to one run, so content split over two runs
  // still paints as one path.
  EXPECT_EQ(in.run("S"), Log{"paint_path stroke [m 0 0, l 1 1]"});
}

TEST(PathOpsTest, PathStopsGrowingAtTheSegmentBound) {
  InterpreterLimits limits;
  limits.max_path_segments = 3;
  Interp in(limits);
  // With a bound of 3, the move and two lines are kept, and the third line and the curve are
  // dropped. Painting empties the path, so the next move fits again.
  EXPECT_EQ(in.run("0 0 m 1 1 l 2 2 l 3 3 l 9 9 4 4 v S 0 0 m S"),
            (Log{"paint_path stroke [m 0 0, l 1 1, l 2 2]", "paint_path stroke [m 0 0]"}));
  in.run("0 0 m 1 1 l 2 2 l 3 3 l");
  // A dropped line still moves the current point: the path ends at 2 2, yet the point is 3 3.
  EXPECT_EQ(in.state().current_point, (Point{3, 3}));
}

}  // namespace
}  // namespace kordune
