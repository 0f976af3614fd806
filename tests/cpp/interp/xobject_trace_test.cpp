// The XObject trace: one line on standard error per step of "Do" while KORDUNE_DEBUG_XOBJ is
// exactly "1", read again for every line; names with bytes outside printable ASCII escaped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/interp/ops/xobject_ops.h"
#include "interp/ops_test_util.h"

namespace kordune {
namespace {

using interp_test::PageRun;

constexpr const char* kVariable = "KORDUNE_DEBUG_XOBJ";

class XObjectTraceTest : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv(kVariable); }

  // Runs the page content with the variable set to `value` (unset for null) and returns what
  // standard error received.
  std::string trace(const char* value, std::string_view content) {
    if (value) {
      setenv(kVariable, value, 1);
    } else {
      unsetenv(kVariable);
    }
    PageRun page;
    // Fm0 holds 42 bytes once decoded; Self draws itself; Im1 is an image.
    const std::string fm0 = "0 0 m 10 10 l S 1 0 0 RG 5 5 m 20 20 l S Q";
    EXPECT_EQ(fm0.size(), 42u);
    page.stream(5, "/Subtype /Form /BBox [0 0 1 1] /Filter /FlateDecode",
                testing::deflate_text(fm0))
        .stream(6, "/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Self 6 0 R >> >>",
                "/Self Do")
        .stream(7, "/Subtype /Image /Width 1 /Height 1", "x")
        .stream(8, "/Subtype /Form /BBox [0 0 1 1]", "");
    ::testing::internal::CaptureStderr();
    page.run("<< /XObject << /Fm0 5 0 R /Self 6 0 R /Im1 7 0 R /Empty 8 0 R >> >>", content);
    return ::testing::internal::GetCapturedStderr();
  }
};

TEST_F(XObjectTraceTest, FormTracesItsNameThenItsDecodedLength) {
  EXPECT_EQ(trace("1", "/Fm0 Do"),
            "Do XObject: Fm0\nDo Form XObject: Fm0\nDo Form XObject: Fm0 data len 42\n");
  EXPECT_EQ(trace("1", "/Empty Do"),
            "Do XObject: Empty\nDo Form XObject: Empty\nDo Form XObject: Empty data len 0\n");
}

TEST_F(XObjectTraceTest, SkippedFormsImagesAndMissingNamesTraceOnlyTheirSteps) {
  EXPECT_EQ(trace("1", "/Self Do"),
            "Do XObject: Self\nDo Form XObject: Self\nDo Form XObject: Self data len 8\n"
            "Do XObject: Self\nSkip recursive Form XObject: Self\n");
  EXPECT_EQ(trace("1", "/Im1 Do /Missing Do 5 Do"), "Do XObject: Im1\nDo XObject: Missing\n");
}

TEST_F(XObjectTraceTest, OnlyTheValueOneTraces) {
  for (const char* value : {static_cast<const char*>(nullptr), "0", "", "11", " 1", "true"}) {
    EXPECT_EQ(trace(value, "/Fm0 Do /Im1 Do"), "") << (value ? value : "unset");
  }
}

TEST_F(XObjectTraceTest, VariableIsReadAgainForEveryLine) {
  setenv(kVariable, "1", 1);
  ::testing::internal::CaptureStderr();
  ops::trace_xobject("Do XObject: ", "A");
  setenv(kVariable, "0", 1);
  ops::trace_xobject("Do XObject: ", "B");
  setenv(kVariable, "1", 1);
  ops::trace_xobject("Do Form XObject: ", "C", " data len 3");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Do XObject: A\nDo Form XObject: C data len 3\n");
}

TEST_F(XObjectTraceTest, NamesAreEscapedOutsidePrintableAscii) {
  struct Case {
    std::string name;
    std::string traced;
  };
  const Case cases[] = {
      {"Fm0", "Fm0"},
      {"with space", "with space"},
      {std::string("a\nb\0c", 5), "a\\x0ab\\x00c"},
      {"back\\slash", "back\\\\slash"},
      {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
      {"caf\xc3\xa9", "caf\\xc3\\xa9"},
  };
  for (const Case& c : cases) EXPECT_EQ(ops::escape_trace_name(c.name), c.traced);
  // A name written with #xx escapes in the content reaches the trace escaped.
  EXPECT_EQ(trace("1", "/Im#0A#1b Do"), "Do XObject: Im\\x0a\\x1b\n");
}

}  // namespace
}  // namespace kordune
