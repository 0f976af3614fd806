/*
 * Fixes the default layout parameters and what the checked constructor accepts. A flow value must
 * be absent or within -1 to +1, otherwise the result carries an invalid argument error; the
 * margins pass through unexamined.
 */
#include "core/layout/la_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace kordune {
namespace {

TEST(LAParamsTest, DefaultSet) {
  const LAParams params;
  EXPECT_EQ(params.line_overlap, 0.5);
  EXPECT_EQ(params.char_margin, 2.0);
  EXPECT_EQ(params.line_margin, 0.5);
  EXPECT_EQ(params.word_margin, 0.1);
  EXPECT_EQ(params.boxes_flow, 0.5);
  EXPECT_FALSE(params.detect_vertical);
  EXPECT_FALSE(params.all_texts);
}

TEST(LAParamsTest, BoxesFlowRange) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Both ends of the range are allowed, and the values just past them are not. NaN has its own
  // case because it fails every ordered comparison, so a check that only asks whether the value is
  // too small or too large would let it in.
  const struct {
    std::optional<double> boxes_flow;
    bool accepted;
  } cases[] = {
      {-1.0, true},       {1.0, true},         {0.0, true},   {std::nullopt, true},
      {-1.0000001, false}, {1.0000001, false}, {kNaN, false}, {kInf, false},
      {-kInf, false},
  };
  for (const auto& c : cases) {
    const Result<LAParams> params =
        LAParams::create(0.5, 2.0, 0.5, 0.1, c.boxes_flow, false, false);
    // An absent value is printed as -99 when a case fails.
    EXPECT_EQ(params.has_value(), c.accepted) << c.boxes_flow.value_or(-99);
    if (!params) {
      EXPECT_EQ(params.error().kind(), PdfError::Kind::InvalidArgument);
      EXPECT_EQ(params.error().text(), "boxes_flow should be None, or a number between -1 and +1");
    }
  }
}

TEST(LAParamsTest, MarginsAreTakenAsGiven) {
  const Result<LAParams> params = LAParams::create(-1, 0, std::numeric_limits<double>::quiet_NaN(),
                                                   -0.5, std::nullopt, true, true);
  ASSERT_TRUE(params);
  EXPECT_EQ(params->line_overlap, -1);
  EXPECT_EQ(params->char_margin, 0);
  EXPECT_TRUE(std::isnan(params->line_margin));
  EXPECT_EQ(params->word_margin, -0.5);
  // An absent flow value stays absent and is not replaced by the default 0.5.
  EXPECT_FALSE(params->boxes_flow);
  EXPECT_TRUE(params->detect_vertical && params->all_texts);
}

}  // namespace
}  // namespace kordune
