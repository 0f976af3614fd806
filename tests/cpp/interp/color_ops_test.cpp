// The colour operators: spaces and colours of the graphic state, the colour rule of "SC",
// "SCN", "sc" and "scn", and colour spaces named by the resources.
#include <gtest/gtest.h>

#include <string>

#include "interp/ops_test_util.h"

namespace kordune {
namespace {

using interp_test::color_text;
using interp_test::Log;
using interp_test::OpsInterp;
using interp_test::PageRun;

// "<space> <colour>" of one side of the graphic state.
std::string side(const PDFColorSpace& space, const Color& color) {
  return fmt::format("{}/{} {}", space.name, space.ncomponents, color_text(color));
}

TEST(ColorOpsTest, OperatorsSetSpacesAndColoursAsSpecified) {
  struct Case {
    const char* content;
    const char* stroking;
    const char* nonstroking;
  };
  const Case cases[] = {
      {"", "DeviceGray/1 gray 0", "DeviceGray/1 gray 0"},
      {"0.5 G 0.25 g", "DeviceGray/1 gray 0.5", "DeviceGray/1 gray 0.25"},
      {"1 0 0 RG 0 1 0 rg", "DeviceRGB/3 rgb 1 0 0", "DeviceRGB/3 rgb 0 1 0"},
      {"0 0 0 1 K 1 0 0 0 k", "DeviceCMYK/4 cmyk 0 0 0 1", "DeviceCMYK/4 cmyk 1 0 0 0"},
      // Counted operands: a non-number counts as 0, too few do nothing.
      {"1 /N 0 RG /a /b /c rg", "DeviceRGB/3 rgb 1 0 0", "DeviceRGB/3 rgb 0 0 0"},
      {"0 0 1 K 0 1 rg", "DeviceGray/1 gray 0", "DeviceGray/1 gray 0"},
      {"/N G (s) g", "DeviceGray/1 gray 0", "DeviceGray/1 gray 0"},
      // "sc" follows the count of numbers, whatever the space.
      {"0.5 sc", "DeviceGray/1 gray 0", "DeviceGray/1 gray 0.5"},
      {"1 0 0 sc", "DeviceGray/1 gray 0", "DeviceGray/1 rgb 1 0 0"},
      {"1 0 sc", "DeviceGray/1 gray 0", "DeviceGray/1 gray 0"},
      {"0.1 /N 0.2 0.3 0.4 scn", "DeviceGray/1 gray 0", "DeviceGray/1 cmyk 0.1 0.2 0.3 0.4"},
      {"/DeviceRGB CS 0.3 SC", "DeviceRGB/3 gray 0.3", "DeviceGray/1 gray 0"},
      {"/DeviceRGB CS 0.1 0.2 0.3 SCN", "DeviceRGB/3 rgb 0.1 0.2 0.3", "DeviceGray/1 gray 0"},
      // "CS" and "cs" change the space only; an unknown name changes nothing.
      {"1 0 0 rg /DeviceGray cs /Lab CS", "Lab/3 gray 0", "DeviceGray/1 rgb 1 0 0"},
      {"/CalRGB cs /Nowhere cs 5 cs", "DeviceGray/1 gray 0", "CalRGB/3 gray 0"},
      // Patterns: a name alone, a name over a base colour, or nothing usable.
      {"/Pattern cs /P1 scn", "DeviceGray/1 gray 0", "Pattern/1 pattern P1"},
      {"/Pattern cs 0.5 /P1 scn", "DeviceGray/1 gray 0", "Pattern/1 pattern P1 on gray 0.5"},
      {"/Pattern CS 1 0 0 /P2 SCN", "Pattern/1 pattern P2 on rgb 1 0 0", "DeviceGray/1 gray 0"},
      {"/Pattern cs 1 0 /P1 scn", "DeviceGray/1 gray 0", "Pattern/1 gray 0"},
      {"/Pattern cs 0.5 scn", "DeviceGray/1 gray 0", "Pattern/1 gray 0"},
      {"/Pattern cs scn", "DeviceGray/1 gray 0", "Pattern/1 gray 0"},
  };
  for (const Case& c : cases) {
    OpsInterp in;
    in.run(c.content);
    const PDFGraphicState& gs = in.state().graphicstate;
    EXPECT_EQ(side(gs.scs, gs.scolor), c.stroking) << c.content;
    EXPECT_EQ(side(gs.ncs, gs.ncolor), c.nonstroking) << c.content;
  }
}

TEST(ColorOpsTest, ColoursAreSavedAndRestoredAndReachPaintedPaths) {
  OpsInterp in;
  const Log log = in.run("q 1 0 0 RG 0 0 1 rg 0 0 m 1 1 l S Q 0 0 m 2 2 l S");
  EXPECT_EQ(log, (Log{"paint_path stroke [m 0 0, l 1 1]", "set_ctm (1 0 0 1 0 0)",
                      "paint_path stroke [m 0 0, l 2 2]"}));
  ASSERT_EQ(in.device.painted_states.size(), 2u);
  const PDFGraphicState& painted = in.device.painted_states[0];
  EXPECT_EQ(side(painted.scs, painted.scolor), "DeviceRGB/3 rgb 1 0 0");
  EXPECT_EQ(side(painted.ncs, painted.ncolor), "DeviceRGB/3 rgb 0 0 1");
  EXPECT_EQ(in.device.painted_states[1], PDFGraphicState());
}

TEST(ColorOpsTest, ResourceColourSpacesGiveTheirFamily) {
  struct Case {
    const char* name;
    const char* expected;  // space after "cs", then the colour after the colour operands
    const char* operands;
  };
  const Case cases[] = {
      {"CS0", "ICCBased/3 rgb 0.1 0.2 0.3", "0.1 0.2 0.3"},
      {"CS1", "DeviceCMYK/4 cmyk 0 0 0 1", "0 0 0 1"},
      {"CS2", "Separation/1 gray 0.7", "0.7"},
      {"CS3", "Pattern/1 pattern P1 on rgb 1 0 0", "1 0 0 /P1"},
      {"CS4", "Indexed/1 gray 1", "1"},
      {"CS5", "DeviceN/3 rgb 0.5 0.5 0", "0.5 0.5 0"},
      {"CS6", "CalRGB/3 rgb 1 1 1", "1 1 1"},
      // A family without a known component count, and a definition that is no space.
      {"CS7", "DeviceGray/1 gray 0.5", "0.5"},
      {"CS8", "DeviceGray/1 gray 0.5", "0.5"},
      {"Missing", "DeviceGray/1 gray 0.5", "0.5"},
  };
  for (const Case& c : cases) {
    PageRun page;
    page.stream(5, "/N 3", "profile")
        .object(6, "<< /FunctionType 2 /Domain [0 1] /N 1 >>")
        .object(7, "[/CalRGB << /WhitePoint [1 1 1] >>]")
        .object(8,
                "<< /CS0 [/ICCBased 5 0 R] /CS1 /DeviceCMYK "
                "/CS2 [/Separation /Spot /DeviceCMYK 6 0 R] /CS3 [/Pattern /DeviceRGB] "
                "/CS4 [/Indexed /DeviceRGB 1 <000000FFFFFF>] "
                "/CS5 [/DeviceN [/A /B /C] /DeviceCMYK 6 0 R] /CS6 7 0 R "
                "/CS7 [/ICCBased 6 0 R] /CS8 12 >>");
    page.run("<< /ColorSpace 8 0 R >>", fmt::format("/{} cs {} sc", c.name, c.operands));
    const PDFGraphicState& gs = page.interp.state.graphicstate;
    EXPECT_EQ(side(gs.ncs, gs.ncolor), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace kordune
