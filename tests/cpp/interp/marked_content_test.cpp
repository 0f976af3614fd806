// Marked content: "BMC", "BDC" and "EMC" reach the device's tags, with properties written in the
// content or named in the resources' Properties and resolved through the document, within the
// bounds on depth and on the values converted.
#include <gtest/gtest.h>

#include <string>

#include "core/interp/property_list.h"
#include "interp/ops_test_util.h"

namespace kordune {
namespace {

using interp_test::Log;
using interp_test::OpsInterp;
using interp_test::PageRun;

// The two EMC in a row show that an end without a begin is still passed on. Four attempts log
// nothing: BMC after a bare keyword, BDC with one operand (tried twice), and the point operators
// DP and MP. A number in place of the properties does not stop the tag, which begins with an empty
// dictionary. Null entries vanish from dictionaries and arrays at each level shown.
TEST(MarkedContentTest, GoldenLogOfTagsWithPropertiesWrittenInline) {
  OpsInterp in;
  const Log log = in.run(
      "/Span BMC EMC "
      "/Span << /MCID 3 /Alt (x) /K null /A [1 null 2] /D << /E /F /G null >> >> BDC EMC EMC "
      "Span BMC /Span BDC << /MCID 1 >> BDC /Tag 5 BDC /Tag /Props DP /Tag MP");
  EXPECT_EQ(log, (Log{"begin_tag Span", "end_tag",
                      "begin_tag Span Dict({\"MCID\": Int(3), \"Alt\": String([120]), "
                      "\"A\": Array([Int(1), Int(2)]), \"D\": Dict({\"E\": Name(\"F\")})})",
                      "end_tag", "end_tag", "begin_tag Tag Dict({})"}));
}

TEST(MarkedContentTest, NamedPropertiesComeFromTheResourcesThroughTheDocument) {
  struct Case {
    const char* resources;
    const char* tag;  // the begin_tag line
  };
  // The first two cases follow references at different places: to the property list and inside it,
  // then to the Properties dictionary itself. The third drops a null, a stream and a reference to
  // an object that does not exist, keeping MCID. The remaining five find no usable dictionary, yet
  // the tag still begins, with empty properties, so that a later EMC has a begin to match.
  const Case cases[] = {
      {"<< /Properties << /MC0 5 0 R >> >>",
       "begin_tag P Dict({\"MCID\": Int(7), \"Lang\": String([101, 110]), "
       "\"Nested\": Array([Int(1), Name(\"deep\")])})"},
      {"<< /Properties 8 0 R >>", "begin_tag P Dict({\"MCID\": Int(9)})"},
      {"<< /Properties << /MC0 << /MCID 2 /N null /S 7 0 R /R 99 0 R >> >> >>",
       "begin_tag P Dict({\"MCID\": Int(2)})"},
      {"<< /Properties << /MC0 12 >> >>", "begin_tag P Dict({})"},
      {"<< /Properties << /MC0 7 0 R >> >>", "begin_tag P Dict({})"},
      {"<< /Properties << /Other 5 0 R >> >>", "begin_tag P Dict({})"},
      {"<< /Properties [5 0 R] >>", "begin_tag P Dict({})"},
      {"<< >>", "begin_tag P Dict({})"},
  };
  for (const Case& c : cases) {
    PageRun page;
    page.object(5, "<< /MCID 7 /Lang (en) /Nested 6 0 R >>")
        .object(6, "[1 /deep]")
        .stream(7, "", "stream data")
        .object(8, "<< /MC0 << /MCID 9 >> >>");
    EXPECT_EQ(page.run(c.resources, "/P /MC0 BDC"), Log{c.tag}) << c.resources;
  }
}

TEST(MarkedContentTest, ReferenceCyclesEndAndLeaveTheCyclingValueOut) {
  PageRun page;
  // Object 5 reaches itself directly through Self and again by way of object 6, which also
  // contains itself. Each reference back to an object still being converted is left out, so Self
  // loses its whole entry while the array under Via keeps its name x.
  page.object(5, "<< /MCID 1 /Self 5 0 R /Via 6 0 R >>").object(6, "[6 0 R 5 0 R /x]");
  const Log log = page.run("<< /Properties << /MC0 5 0 R >> >>", "/P /MC0 BDC");
  EXPECT_EQ(log, (Log{"begin_tag P Dict({\"MCID\": Int(1), \"Via\": Array([Name(\"x\")])})"}));
}

// The number of values in a converted value, itself included, and its nesting depth.
std::size_t count_values(const PDFStackValue& v, std::size_t& depth, std::size_t level = 1) {
  // The caller starts depth at 0 and it is shared by the whole recursion, so it ends as the
  // deepest level met on any branch. A single number gives depth 1 and count 1.
  depth = std::max(depth, level);
  std::size_t n = 1;
  if (const auto* items = v.array_if()) {
    for (const PDFStackValue& item : *items) n += count_values(item, depth, level + 1);
  } else if (const auto* entries = v.dict_if()) {
    for (const auto& [key, item] : *entries) n += count_values(item, depth, level + 1);
  }
  return n;
}

TEST(MarkedContentTest, SharedReferencesAreConvertedWithinTheBudget) {
  // Each of 40 levels refers twice to the next: 2^40 values unbounded.
  PageRun page;
  for (int k = 0; k < 40; ++k) {
    // Objects 10 to 49 each hold two references to the object after them, and object 50 is the
    // number that ends the chain.
    page.object(10 + k, fmt::format("[{0} 0 R {0} 0 R]", 10 + k + 1));
  }
  page.object(50, "1");
  // The page itself is empty; running it opens the document, which page.doc then holds for the
  // direct conversion below.
  page.run("<< >>", "");
  const auto value = pdfobject_to_stackvalue(PDFObject(PDFObjRef{10, 0}), page.doc.get());
  ASSERT_TRUE(value.has_value());
  std::size_t depth = 0;
  EXPECT_LE(count_values(*value, depth), kMaxPropertyValues);
  EXPECT_LE(depth, kMaxPropertyDepth);
  // The first branch is followed as deep as the depth bound allows.
  EXPECT_EQ(depth, kMaxPropertyDepth / 2);
}

TEST(MarkedContentTest, DeeplyNestedInlinePropertiesAreCutAtTheDepthBound) {
  OpsInterp in;
  // The dictionary is level 1, the arrays would be levels 2 to 41 and the number level 42. A bound
  // of 32 therefore keeps the arrays at levels 2 to 32, which are 31.
  const std::string nested = std::string(40, '[') + "1" + std::string(40, ']');
  in.run("/Span << /Deep " + nested + " >> BDC");
  ASSERT_EQ(in.device.log.size(), 1u);
  const std::string& line = in.device.log[0];
  // Dict, then 31 arrays; the innermost ones and the number are left out.
  std::size_t arrays = 0;
  for (std::size_t at = line.find("Array("); at != std::string::npos;
       at = line.find("Array(", at + 1)) {
    ++arrays;
  }
  EXPECT_EQ(arrays, kMaxPropertyDepth - 1);
  EXPECT_EQ(line.find("Int(1)"), std::string::npos);
}

// With a null document a reference cannot be followed, so it converts to no value, just as null
// does. Inside a dictionary this costs the one entry: A goes, and B, C and D remain.
TEST(MarkedContentTest, ConversionsWithoutADocumentDropReferences) {
  EXPECT_EQ(pdfobject_to_stackvalue(PDFObject(PDFObjRef{5, 0}), nullptr), std::nullopt);
  EXPECT_EQ(pdfobject_to_stackvalue(PDFObject(), nullptr), std::nullopt);
  const Dict props = interp_test::parse_dict("<< /A 5 0 R /B 2.5 /C true /D /n >>");
  const auto value = pdfobject_to_stackvalue(PDFObject(props), nullptr);
  ASSERT_TRUE(value && value->dict_if());
  EXPECT_EQ(value->dict_if()->size(), 3u);
  EXPECT_EQ(*value->dict_if()->get("B"), PDFStackValue::real(2.5));
  EXPECT_EQ(*value->dict_if()->get("C"), PDFStackValue::boolean(true));
  EXPECT_EQ(*value->dict_if()->get("D"), PDFStackValue::name("n"));
  // Tokens from the content stream have their own conversion, and the null keyword gives no value
  // there too.
  EXPECT_EQ(pstoken_to_stackvalue(PSToken(KeywordId::Null)), std::nullopt);
}

}  // namespace
}  // namespace kordune
