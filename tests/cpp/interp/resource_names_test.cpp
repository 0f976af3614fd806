// Content names whose bytes are not UTF-8 reach the interpreter with U+FFFD in place of each
// invalid sequence, while resource dictionaries keep their keys' bytes: the fonts, XObjects,
// colour spaces and properties they name must still be found.
#include <gtest/gtest.h>

#include <string>

#include "core/interp/resource_names.h"
#include "interp/ops_test_util.h"

namespace kordune {
namespace {

using interp_test::Log;
using interp_test::PageRun;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string with_replacement(std::string_view before, std::string_view after = "") {
  return std::string(before) + std::string(kReplacement) + std::string(after);
}

TEST(ResourceNamesTest, ContentNamesThatAreNotUtf8FindTheirResources) {
  PageRun page;
  page.stream(5, "/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
              "x")
      // A form whose own resources name an image with a byte that is not UTF-8 too.
      .stream(6, "/Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /J#FE 5 0 R >> >>",
              "/J#FE Do")
      .object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
      .object(8, "[/ICCBased 9 0 R]")
      .stream(9, "/N 4", "profile");
  const Log log = page.run(
      "<< /XObject << /I#FF 5 0 R /F#E2#82 6 0 R >> /Font << /T#E9 7 0 R >> "
      "/ColorSpace << /C#FF 8 0 R >> /Properties << /P#C0 << /MCID 3 >> >> >>",
      "/I#FF Do /F#E2#82 Do /M /P#C0 BDC EMC /C#FF cs BT /T#E9 12 Tf (a) Tj ET");
  const std::string image = with_replacement("I");
  const std::string form = with_replacement("F");
  const std::string inner = with_replacement("J");
  ASSERT_GE(log.size(), 9u);
  EXPECT_EQ(log[0], "begin_figure " + image + " [0 0 1 1] (1 0 0 1 0 0)");
  EXPECT_TRUE(log[1].starts_with("render_image " + image + " ")) << log[1];
  EXPECT_EQ(log[2], "end_figure " + image);
  EXPECT_EQ(log[3], "begin_figure " + form + " [0 0 10 10] (1 0 0 1 0 0)");
  // The form's resources get their own index: its name finds the form's image.
  EXPECT_EQ(log[5], "begin_figure " + inner + " [0 0 1 1] (1 0 0 1 0 0)");
  const std::string all = fmt::format("{}", fmt::join(log, "\n"));
  EXPECT_NE(all.find("begin_tag M Dict({\"MCID\": Int(3)})"), std::string::npos) << all;
  EXPECT_NE(all.find("render_string [(a)] " + with_replacement("T") + "=Helvetica 12 "),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("ncs ICCBased"), std::string::npos) << all;
}

TEST(ResourceNamesTest, AKeyEqualToTheNameWinsThenTheFirstThatReadsAsIt) {
  const Dict resources = interp_test::parse_dict(
      "<< /XObject << /A#FF 1 0 R /A#FE 2 0 R /B#EF#BF#BD 3 0 R /B#FF 4 0 R >> >>");
  ResourceNameIndex index;
  const std::string a = with_replacement("A");
  EXPECT_EQ(index.key_for("XObject", a, resources, nullptr), std::optional<std::string>("A\xFF"));
  // The key spelled with U+FFFD itself is found by the plain lookup; the index leaves it out.
  EXPECT_EQ(index.key_for("XObject", with_replacement("B"), resources, nullptr),
            std::optional<std::string>("B\xFF"));
  // Names without U+FFFD, and categories that lack the key, find nothing.
  EXPECT_EQ(index.key_for("XObject", "A", resources, nullptr), std::nullopt);
  EXPECT_EQ(index.key_for("Font", a, resources, nullptr), std::nullopt);
  EXPECT_EQ(index.key_for("XObject", with_replacement("C"), resources, nullptr), std::nullopt);
}

}  // namespace
}  // namespace kordune
