// Inline images: one-unit figures named inline0, inline1, ... holding a stream whose keys are
// expanded and whose values are converted from content operands.
#include <gtest/gtest.h>

#include <string>

#include "interp/ops_test_util.h"

namespace kordune {
namespace {

using interp_test::Log;
using interp_test::OpsInterp;
using interp_test::PageRun;

// Covers one image from BI to EI, set inside q and Q to show that the figure does not disturb the
// matrix around it. The figure has the unit square and the identity matrix as its own, so size and
// place come from the cm logged before it. Nested values are treated by where they stand: inside
// the D array the inner array, the dictionary and the null are left out, while inside DP the array
// under X turns into null and its key stays.
TEST(InlineImageTest, GoldenLogWithExpandedKeysAndConvertedValues) {
  OpsInterp in;
  const Log log = in.run(
      "q 10 0 0 10 5 5 cm BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx /IM false "
      "/DP << /K -1 /Columns 2 /X [1] /Y null >> /D [1 0 /N (s) true [2] << >> null] /I true "
      "/L 1.5 ID 0f0fEI Q");
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], "set_ctm (10 0 0 10 5 5)");
  EXPECT_EQ(log[1], "begin_figure inline0 [0 0 1 1] (1 0 0 1 0 0)");
  // Abbreviated keys are expanded, other keys (D, I, L) kept; names stay as written (G, AHx).
  EXPECT_EQ(log[2],
            "render_image inline0 {BitsPerComponent: 8, ColorSpace: /G, D: [1 0 /N (s) true], "
            "DecodeParms: {Columns: 2, K: -1, X: null, Y: null}, Filter: /AHx, Height: 2, I: true, "
            "ImageMask: false, L: 1.5, Width: 2} 4 bytes");
  EXPECT_EQ(log[3], "end_figure inline0");
  EXPECT_EQ(log[4], "set_ctm (1 0 0 1 0 0)");
  ASSERT_EQ(in.device.images.size(), 1u);
  const PDFStream& image = in.device.images[0];
  // The hex digits are still undecoded here: four bytes as written, where decoding them would give
  // two. They end right at EI, with no white space between.
  EXPECT_EQ(image.rawdata.view(), "0f0f");
  EXPECT_FALSE(image.data.has_value());
  EXPECT_FALSE(image.objid.has_value());
}

TEST(InlineImageTest, OperandsBeforeAnImageAreDropped) {
  OpsInterp in;
  // If 1 and 2 outlived the image, m would start a path at (1 2). Instead m finds no operands and
  // adds nothing, so the path holds just the line.
  const Log log = in.run("1 2 BI /W 1 /H 1 ID x EI m 3 4 l S");
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[3], "paint_path stroke [l 3 4]");
}

TEST(InlineImageTest, AbbreviatedAndFullKeyForOneEntryKeepTheLaterOne) {
  OpsInterp in;
  // The two pairs come in opposite order, so neither spelling wins by its form: Width overrides W
  // with 3, and H overrides Height with 5.
  in.run("BI /W 2 /Width 3 /Height 4 /H 5 ID x EI");
  ASSERT_EQ(in.device.images.size(), 1u);
  EXPECT_EQ(interp_test::object_text(*in.device.images[0].get("Width")), "3");
  EXPECT_EQ(interp_test::object_text(*in.device.images[0].get("Height")), "5");
}

TEST(InlineImageTest, NamesRunOnAcrossFormsAndPages) {
  PageRun page;
  page.stream(5, "/Subtype /Form /BBox [0 0 1 1]", "BI /W 1 /H 1 ID a EI");
  const std::string content = "BI /W 1 /H 1 ID b EI /Fm0 Do BI /W 1 /H 1 ID c EI";
  Log log = page.run("<< /XObject << /Fm0 5 0 R >> >>", content);
  // The form's own image takes number 1 between the page's two, so running a form neither restarts
  // the count nor hides it from the page afterwards.
  const Log expected_first = {"begin_figure inline0 [0 0 1 1] (1 0 0 1 0 0)",
                              "begin_figure Fm0 [0 0 1 1] (1 0 0 1 0 0)",
                              "begin_figure inline1 [0 0 1 1] (1 0 0 1 0 0)",
                              "begin_figure inline2 [0 0 1 1] (1 0 0 1 0 0)"};
  Log figures;
  for (const std::string& line : log) {
    if (line.starts_with("begin_figure")) figures.push_back(line);
  }
  EXPECT_EQ(figures, expected_first);
  // The same interpreter on a second page goes on counting.
  log = page.run("<< >>", "BI /W 1 /H 1 ID d EI");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "begin_figure inline3 [0 0 1 1] (1 0 0 1 0 0)");
}

}  // namespace
}  // namespace kordune
