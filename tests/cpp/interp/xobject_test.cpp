// The "Do" operator: image XObjects as one-unit figures, form XObjects run inside a figure with
// their own matrix, box and resources, nesting, the guards against forms that draw themselves,
// and the budgets on form runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "interp/ops_test_util.h"

namespace kordune {
namespace {

using interp_test::Log;
using interp_test::PageRun;

constexpr std::string_view kImage =
    "/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
    "/ColorSpace /DeviceGray";
// The same entries as the device log prints them, with the keys sorted. Length is not in kImage;
// its 4 is the size of the "abcd" body that the tests pass, so another body needs another text
// here.
constexpr std::string_view kImageAttrs =
    "{BitsPerComponent: 8, ColorSpace: /DeviceGray, Height: 2, Length: 4, Subtype: /Image, "
    "Type: /XObject, Width: 2}";

// Counts one kind of event, for tests where the number of figures or paths matters and the
// remaining lines do not.
std::size_t count_prefix(const Log& log, std::string_view prefix) {
  return static_cast<std::size_t>(std::count_if(
      log.begin(), log.end(), [&](const std::string& line) { return line.starts_with(prefix); }));
}

TEST(XObjectTest, ImageBecomesAOneUnitFigureUnderTheCurrentMatrix) {
  PageRun page;
  page.stream(5, kImage, "abcd");
  const Log log = page.run("<< /XObject << /Im1 5 0 R >> >>", "q 100 0 0 50 10 20 cm /Im1 Do Q");
  // The figure has the unit box and the identity matrix, whatever the pixel size of the image. Its
  // place on the page comes from the matrix sent before it: 100 wide and 50 high, with its corner
  // at (10, 20).
  EXPECT_EQ(log, (Log{"set_ctm (100 0 0 50 10 20)", "begin_figure Im1 [0 0 1 1] (1 0 0 1 0 0)",
                      fmt::format("render_image Im1 {} 4 bytes", kImageAttrs), "end_figure Im1",
                      "set_ctm (1 0 0 1 0 0)"}));
}

TEST(XObjectTest, DoWithoutAUsableXObjectDrawsNothing) {
  // The first three cases fail on the operand: an unknown name, a number, and no operand at all.
  // The others name an entry of the resources below that lacks something a usable XObject needs.
  const char* cases[] = {
      "/Missing Do",
      "5 Do",
      "Do",
      "/NoHeight Do",
      "/NoSubtype Do",
      "/PostScript Do",
      "/FormNoBBox Do",
      "/SubtypeString Do",
      "/NotAStream Do",
  };
  for (const char* content : cases) {
    PageRun page;
    // Each object is spoiled in one respect. Object 9 gives its Subtype as a string where a name
    // is needed, and object 10 has fitting entries but is a plain dictionary without stream data.
    page.stream(5, "/Subtype /Image /Width 2", "x")
        .stream(6, "/Width 2 /Height 2", "x")
        .stream(7, "/Subtype /PS", "x")
        .stream(8, "/Subtype /Form", "0 0 m 1 1 l S")
        .stream(9, "/Subtype (Image) /Width 2 /Height 2", "x")
        .object(10, "<< /Subtype /Image /Width 2 /Height 2 >>");
    const Log log = page.run(
        "<< /XObject << /NoHeight 5 0 R /NoSubtype 6 0 R /PostScript 7 0 R /FormNoBBox 8 0 R "
        "/SubtypeString 9 0 R /NotAStream 10 0 R >> >>",
        content);
    // The log must be empty, not just free of images. The form without a BBox has a path to
    // stroke, so this also shows that it is refused before its figure opens or its content runs.
    EXPECT_EQ(log, Log{}) << content;
  }
}

TEST(XObjectTest, FormRunsInsideAFigureWithItsMatrixBoxAndResources) {
  PageRun page;
  // F1 is Helvetica for the page and Courier for the form, so the font in a render_string line
  // tells which resources were in force when the text was shown.
  page.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
      .stream(6,
              "/Subtype /Form /BBox [10 20 110 220] /Matrix [2 0 0 2 5 5] "
              "/Resources << /Font << /F1 7 0 R >> >>",
              "0 0 m 1 1 l S BT /F1 9 Tf (in) Tj ET")
      .object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  const Log log = page.run("<< /Font << /F1 5 0 R >> /XObject << /Fm0 6 0 R >> >>",
                           "BT /F1 12 Tf ET 1 0 0 1 100 0 cm /Fm0 Do BT (out) Tj ET");
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[0], "set_ctm (1 0 0 1 100 0)");
  // BBox gives two corners, while the figure is logged as origin, width and height: 110 - 10 = 100
  // and 220 - 20 = 200. The matrix shown is the form's own, not yet combined with the page's.
  EXPECT_EQ(log[1], "begin_figure Fm0 [10 20 100 200] (2 0 0 2 5 5)");
  // The form's matrix applies first and the page's second, so the offset is 5 + 100 = 105 across
  // and 5 + 0 = 5 up. In the reverse order the shift of 100 would be doubled as well.
  EXPECT_EQ(log[2], "set_ctm (2 0 0 2 105 5)");
  EXPECT_EQ(log[3], "paint_path stroke [m 0 0, l 1 1]");
  EXPECT_TRUE(log[4].starts_with("render_string [(in)] F1=Courier 9 ")) << log[4];
  EXPECT_EQ(log[5], "end_figure Fm0");
  // Sent again after the figure closes, because the device still holds the form's matrix at that
  // point.
  EXPECT_EQ(log[6], "set_ctm (1 0 0 1 100 0)");
  // The page's font is back after the form.
  EXPECT_TRUE(log[7].starts_with("render_string [(out)] F1=Helvetica 12 ")) << log[7];
}

TEST(XObjectTest, FormStartsFreshAndLeavesTheCallersStateAsItWas) {
  PageRun page;
  // The form content ends untidily on purpose: two "q" without a "Q", a changed matrix and
  // character spacing, and a rectangle that is never painted. None of this may reach the page.
  page.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
      .stream(6, "/Subtype /Form /BBox [0 0 1 1] /Resources << >>",
              "(in) Tj 4 w 1 0 0 RG 0 0 m S q q 3 0 0 3 0 0 cm 7 Tc 0 0 1 1 re");
  const Log log =
      page.run("<< /Font << /F1 5 0 R >> /XObject << /Fm0 6 0 R >> >>",
               "BT /F1 12 Tf 2 Tc 1 0 0 1 30 40 Tm 0.5 g 2 w 5 5 m /Fm0 Do (out) Tj 9 9 l S");
  ASSERT_EQ(log.size(), 9u);
  // Inside the form: no font, default spacing, matrix and colours.
  EXPECT_TRUE(log[2].starts_with("render_string [(in)] -=none 0 Tc 0 ")) << log[2];
  EXPECT_TRUE(log[2].ends_with("Tm (1 0 0 1 0 0) line (0 0) ncs DeviceGray ncolor gray 0"));
  EXPECT_EQ(log[3], "paint_path stroke [m 0 0]");
  EXPECT_EQ(log[4], "set_ctm (3 0 0 3 0 0)");
  EXPECT_EQ(log[5], "end_figure Fm0");
  EXPECT_EQ(log[6], "set_ctm (1 0 0 1 0 0)");
  // After it: the page's text state, colour, line width and its unfinished path.
  EXPECT_TRUE(log[7].starts_with("render_string [(out)] F1=Helvetica 12 Tc 2 ")) << log[7];
  EXPECT_TRUE(log[7].ends_with("Tm (1 0 0 1 30 40) line (0 0) ncs DeviceGray ncolor gray 0.5"));
  // The page began this path before "Do" and finishes it afterwards. The point 5 5 is still there,
  // and neither the form's own "0 0 m" nor its rectangle has been added.
  EXPECT_EQ(log[8], "paint_path stroke [m 5 5, l 9 9]");
  const InterpreterState& state = page.interp.state;
  // The form set a width of 4, so 2 is the page's value restored.
  EXPECT_EQ(state.graphicstate.linewidth, 2);
  // The two unmatched "q" of the form must not stay behind, or a later "Q" on the page would
  // restore a state saved inside the form.
  EXPECT_TRUE(state.gstack.empty());
  EXPECT_EQ(state.fontmap.size(), 1u);
  EXPECT_EQ(state.xobjmap.size(), 1u);
  // A form still listed here would count as running after it had ended.
  EXPECT_TRUE(page.interp.xobj_stack.empty());
}

TEST(XObjectTest, FormWithoutUsableResourcesUsesTheResourcesInForce) {
  // Three ways to have no usable resources: no entry, an entry that is not a dictionary, and a
  // reference to object 99, which this page does not define.
  for (std::string_view resources : {"", "/Resources 12", "/Resources 99 0 R"}) {
    PageRun page;
    page.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        .stream(6, fmt::format("/Subtype /Form /BBox [0 0 1 1] {}", resources),
                "/F1 5 Tf (in) Tj /Im1 Do")
        .stream(7, kImage, "abcd");
    const Log log =
        page.run("<< /Font << /F1 5 0 R >> /XObject << /Fm0 6 0 R /Im1 7 0 R >> >>", "/Fm0 Do");
    // Eight lines in all: the form's figure and matrix, its text, three lines for the image, then
    // the end of the figure and the restored matrix.
    ASSERT_EQ(log.size(), 8u) << resources;
    EXPECT_TRUE(log[2].starts_with("render_string [(in)] F1=Helvetica 5 ")) << log[2];
    EXPECT_EQ(log[3], "begin_figure Im1 [0 0 1 1] (1 0 0 1 0 0)");
    // The lent maps are back with the page afterwards.
    EXPECT_EQ(page.interp.state.xobjmap.size(), 2u);
    // Borrowing the maps must neither empty them nor leave extra entries in them, since later
    // content on the page looks its names up there.
    EXPECT_EQ(page.interp.state.fontmap.size(), 1u);
    EXPECT_TRUE(page.interp.state.resources.contains("Font"));
  }
}

TEST(XObjectTest, FormResourcesByReferenceAreResolved) {
  PageRun page;
  page.stream(5, "/Subtype /Form /BBox [0 0 1 1] /Resources 6 0 R", "/Im2 Do")
      .object(6, "<< /XObject << /Im2 7 0 R >> >>")
      .stream(7, kImage, "abcd");
  const Log log = page.run("<< /XObject << /Fm0 5 0 R >> >>", "/Fm0 Do");
  // Im2 is named only in object 6, so it can be drawn only if the reference to the resources was
  // followed.
  EXPECT_EQ(count_prefix(log, "render_image Im2 "), 1u);
}

TEST(XObjectTest, NestedFormsMultiplyTheirMatricesAndNestTheirFigures) {
  PageRun page;
  page.stream(5,
              "/Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 0 0] "
              "/Resources << /XObject << /Fm1 6 0 R >> >>",
              "/Fm1 Do")
      .stream(6,
              "/Subtype /Form /BBox [1 1 3 3] /Matrix [1 0 0 1 5 5] "
              "/Resources << /XObject << /Im1 7 0 R >> >>",
              "/Im1 Do")
      .stream(7, kImage, "abcd");
  const Log log = page.run("<< /XObject << /Fm0 5 0 R >> >>", "/Fm0 Do");
  // begin_figure shows each form's own matrix, while set_ctm shows the product so far. The inner
  // shift of 5 5 is scaled by the outer 2 and becomes 10 10. When a form ends, the matrix of its
  // caller is sent again, so the log steps back through (2 0 0 2 0 0) to the identity.
  EXPECT_EQ(log, (Log{"begin_figure Fm0 [0 0 10 10] (2 0 0 2 0 0)", "set_ctm (2 0 0 2 0 0)",
                      "begin_figure Fm1 [1 1 2 2] (1 0 0 1 5 5)", "set_ctm (2 0 0 2 10 10)",
                      "begin_figure Im1 [0 0 1 1] (1 0 0 1 0 0)",
                      fmt::format("render_image Im1 {} 4 bytes", kImageAttrs), "end_figure Im1",
                      "end_figure Fm1", "set_ctm (2 0 0 2 0 0)", "end_figure Fm0",
                      "set_ctm (1 0 0 1 0 0)"}));
}

TEST(XObjectTest, BoxAndMatrixArraysAreReadAsSpecified) {
  struct Case {
    const char* entries;
    const char* figure;  // the begin_figure line, or empty when the form is skipped
  };
  // A box needs four leading numbers and a matrix six; further elements are ignored. A bad box
  // skips the form, whereas a bad matrix just falls back to the identity. Corners are not put in
  // order, so [5.5 0 0 -2] gives the width 0 - 5.5 = -5.5 and the height -2.
  const Case cases[] = {
      {"/BBox [10 20 110 220]", "begin_figure Fm0 [10 20 100 200] (1 0 0 1 0 0)"},
      {"/BBox [0 0 5 5 99]", "begin_figure Fm0 [0 0 5 5] (1 0 0 1 0 0)"},
      {"/BBox [5.5 0 0 -2]", "begin_figure Fm0 [5.5 0 -5.5 -2] (1 0 0 1 0 0)"},
      {"/BBox [0 0 5]", ""},
      {"/BBox [0 /N 5 5]", ""},
      {"/BBox 9 0 R", ""},
      {"/BBox [0 0 1 1] /Matrix [1 2 3 4 5]", "begin_figure Fm0 [0 0 1 1] (1 0 0 1 0 0)"},
      {"/BBox [0 0 1 1] /Matrix [1 2 3 4 5 6 7]", "begin_figure Fm0 [0 0 1 1] (1 2 3 4 5 6)"},
      {"/BBox [0 0 1 1] /Matrix [1 2 3 4 5 (6)]", "begin_figure Fm0 [0 0 1 1] (1 0 0 1 0 0)"},
      {"/BBox [0 0 1 1] /Matrix 10 0 R", "begin_figure Fm0 [0 0 1 1] (1 0 0 1 0 0)"},
  };
  for (const Case& c : cases) {
    PageRun page;
    // Objects 9 and 10 hold well-formed arrays. The two cases that refer to them therefore show
    // that a reference counts as unusable here, and not that its target was bad.
    page.stream(5, fmt::format("/Subtype /Form {}", c.entries), "")
        .object(9, "[0 0 1 1]")
        .object(10, "[2 0 0 2 0 0]");
    const Log log = page.run("<< /XObject << /Fm0 5 0 R >> >>", "/Fm0 Do");
    if (*c.figure == '\0') {
      EXPECT_EQ(log, Log{}) << c.entries;
    } else {
      // An empty form still opens and closes its figure.
      ASSERT_EQ(log.size(), 4u) << c.entries;
      // The two lines not compared, 1 and 3, are the matrices set on entering and on leaving the
      // form.
      EXPECT_EQ(log[0], c.figure) << c.entries;
      EXPECT_EQ(log[2], "end_figure Fm0");
    }
  }
}

TEST(XObjectTest, FormDrawingItselfIsSkippedWhateverItsName) {
  // Fm0 names itself in its own resources; Other reaches the page's Fm0 through a second form.
  PageRun page;
  page.stream(5, "/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Fm0 5 0 R >> >>",
              "0 0 m S /Fm0 Do")
      .stream(6, "/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Back 7 0 R >> >>",
              "/Back Do")
      .stream(7, "/Subtype /Form /BBox [0 0 2 2] /Resources << /XObject << /Loop 6 0 R >> >>",
              "/Loop Do");
  Log log = page.run("<< /XObject << /Fm0 5 0 R /A 6 0 R >> >>", "/Fm0 Do");
  // The inner "Do" leaves no trace, not even an empty figure, and the rest of the form is
  // unaffected.
  EXPECT_EQ(log, (Log{"begin_figure Fm0 [0 0 1 1] (1 0 0 1 0 0)", "set_ctm (1 0 0 1 0 0)",
                      "paint_path stroke [m 0 0]", "end_figure Fm0", "set_ctm (1 0 0 1 0 0)"}));
  log = page.run("<< /XObject << /Fm0 5 0 R /A 6 0 R >> >>", "/A Do");
  // Object 6 draws 7, and 7 asks for 6 again under the name Loop. That third step is refused
  // because 6 is still running, which leaves two figures. The count also relies on the second
  // run's log holding none of the first run's lines.
  EXPECT_EQ(count_prefix(log, "begin_figure"), 2u);
}

TEST(XObjectTest, DifferentFormsUnderTheSameNameAllRun) {
  // The common "Fm0 inside Fm0": three different streams, each naming the next Fm0.
  PageRun page;
  // Object 5 draws 6 and 6 draws 7, always as Fm0. A guard that compared names would stop after
  // the first figure; comparing the streams lets all three run.
  page.stream(5, "/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Fm0 6 0 R >> >>",
              "/Fm0 Do")
      .stream(6, "/Subtype /Form /BBox [0 0 2 2] /Resources << /XObject << /Fm0 7 0 R >> >>",
              "/Fm0 Do")
      .stream(7, "/Subtype /Form /BBox [0 0 3 3]", "0 0 m 3 3 l S");
  const Log log = page.run("<< /XObject << /Fm0 5 0 R >> >>", "/Fm0 Do");
  EXPECT_EQ(count_prefix(log, "begin_figure Fm0"), 3u);
  EXPECT_EQ(count_prefix(log, "paint_path stroke [m 0 0, l 3 3]"), 1u);
}

TEST(XObjectTest, DirectFormInheritingItsNameIsSkippedByIdentity) {
  // A form stored directly in the resources, without resources of its own, sees its own name.
  PDFResourceManager manager(true);
  interp_test::OpsDevice device;
  PDFPageInterpreter<interp_test::OpsDevice> interp(manager, device);
  // With no Resources entry the form uses those in force, which contain Self. Being stored
  // directly, it has no object number by which it could be recognised.
  Dict form_attrs = interp_test::parse_dict("<< /Subtype /Form /BBox [0 0 1 1] >>");
  const std::string content = "0 0 m S /Self Do";
  Dict xobjects;
  xobjects.set("Self", PDFObject(PDFStream(
                           form_attrs, std::vector<std::uint8_t>(content.begin(), content.end()))));
  Dict resources;
  resources.set("XObject", PDFObject(std::move(xobjects)));
  interp.init_resources(resources, nullptr);
  interp.init_state(Matrix::identity());
  device.log.clear();
  interp.execute(interp_test::streams_of({"/Self Do /Self Do"}));
  // Two figures for the two draws by the page: the nested "Do" is skipped in both, and the guard
  // is released when the first run ends, or the second draw would have been refused too.
  EXPECT_EQ(count_prefix(device.log, "begin_figure Self"), 2u);
  EXPECT_EQ(count_prefix(device.log, "paint_path"), 2u);
}

// A chain of `length` distinct forms (objects 5, 6, ...), each drawing the next `fanout` times.
void add_form_chain(PageRun& page, int length, int fanout) {
  // The last form names object 5 + length, which this helper does not create. The chain ends there
  // by itself unless the caller defines that object.
  for (int k = 0; k < length; ++k) {
    std::string draws;
    // With a fanout of 2 each level doubles the draws of the one above, so the work grows
    // exponentially with the length while the nesting grows by one per level.
    for (int i = 0; i < fanout; ++i) draws += "/Next Do ";
    page.stream(5 + k,
                fmt::format("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Next {} "
                            "0 R >> >>",
                            5 + k + 1),
                draws);
  }
}

TEST(XObjectTest, FormsNestAtMostThirtyTwoDeep) {
  PageRun page;
  // Forty forms are more than the bound allows, and a fanout of 1 keeps the number of runs small,
  // so depth is what stops the chain.
  add_form_chain(page, 40, 1);
  const Log log = page.run("<< /XObject << /Next 5 0 R >> >>", "/Next Do");
  EXPECT_EQ(count_prefix(log, "begin_figure"), 32u);
  // As many ends as beginnings: the refused form opens no figure, and the 32 running ones still
  // close theirs.
  EXPECT_EQ(count_prefix(log, "end_figure"), 32u);
  EXPECT_TRUE(page.interp.xobj_stack.empty());
}

TEST(XObjectTest, FormRunsAreBudgetedSoFanOutCannotExplode) {
  // Twenty levels that each draw the next twice would run about two million forms.
  PageRun page;
  // Twenty levels stay below the depth bound of 32, so it is the number of runs that ends the
  // drawing.
  add_form_chain(page, 20, 2);
  const Log log = page.run("<< /XObject << /Next 5 0 R >> >>", "/Next Do");
  // Read from the default limits, so the test follows a change of the default.
  const std::size_t budget = FormLimits{}.max_runs;
  EXPECT_EQ(count_prefix(log, "begin_figure"), budget);
  // Refused draws are not counted, so the counter stops exactly at the budget.
  EXPECT_EQ(page.interp.xobj_stack.runs(), budget);
}

TEST(XObjectTest, FormBytesAreBudgeted) {
  PageRun page;
  // The "%" starts a comment, so the 25 dots add bytes without adding operators: 15 + 25 = 40.
  const std::string content = "0 0 m 1 1 l S %" + std::string(25, '.');  // 40 bytes
  page.stream(5, "/Subtype /Form /BBox [0 0 1 1]", content);
  // Four draws of one form come nowhere near the other two limits, so the byte bound alone
  // decides.
  page.interp.xobj_stack.set_limits(
      FormLimits{.max_depth = 32, .max_runs = 1000, .max_bytes = 100});
  const Log log = page.run("<< /XObject << /Fm0 5 0 R >> >>", "/Fm0 Do /Fm0 Do /Fm0 Do /Fm0 Do");
  // 40 + 40 + 40 bytes pass the bound of 100 with the third form; the fourth is refused.
  EXPECT_EQ(count_prefix(log, "begin_figure"), 3u);
}

TEST(XObjectTest, Jbig2GlobalsAreResolvedIntoTheImagesDecodeParameters) {
  PageRun page;
  // The parameters in A form an array that runs parallel to its filters, with null for the first
  // filter. Its lowercase filter name is accepted as well. B reaches its parameters through object
  // 8, whose first element refers back to object 8 itself.
  page.stream(5,
              "/Subtype /Image /Width 1 /Height 1 /Filter [/FlateDecode /jbig2decode] "
              "/DecodeParms [null << /JBIG2Globals 6 0 R >>]",
              "x")
      .stream(6, "", "globals")
      .stream(7, "/Subtype /Image /Width 1 /Height 1 /Filter /JBIG2Decode /DecodeParms 8 0 R", "y")
      .object(8, "[8 0 R << /JBIG2Globals 6 0 R >>]")
      .stream(9,
              "/Subtype /Image /Width 1 /Height 1 /Filter /DCTDecode "
              "/DecodeParms << /JBIG2Globals 6 0 R >>",
              "z");
  // Drawn in the order A, B, C, which is the order of the device's images checked below.
  page.run("<< /XObject << /A 5 0 R /B 7 0 R /C 9 0 R >> >>", "/A Do /B Do /C Do");
  ASSERT_EQ(page.device.images.size(), 3u);
  // The Length of 7 is the size of "globals", so the reference has been replaced by the stream
  // itself, and the null beside it is kept.
  EXPECT_EQ(interp_test::object_text(*page.device.images[0].get("DecodeParms")),
            "[null {JBIG2Globals: stream {Length: 7}}]");
  // A reference loop in the parameters ends; the references it resolved are in place.
  EXPECT_EQ(interp_test::object_text(*page.device.images[1].get("DecodeParms")),
            "[8 0 R {JBIG2Globals: stream {Length: 7}}]");
  // Only JBIG2 images are touched.
  EXPECT_EQ(interp_test::object_text(*page.device.images[2].get("DecodeParms")),
            "{JBIG2Globals: 6 0 R}");
}

TEST(XObjectTest, AnXObjectNamedByReferenceIsTheDocumentsObject) {
  // Every page that draws it reads the one object, however large its dictionary: only a JBIG2
  // image whose globals go into its parameters is copied.
  PageRun page;
  page.stream(5, "/Subtype /Form /BBox [0 0 1 1] /Extra [1 2 3]", "0 0 m 1 1 l S")
      .stream(6, kImage, "abcd")
      .stream(7,
              "/Subtype /Image /Width 1 /Height 1 /Filter /JBIG2Decode "
              "/DecodeParms << /JBIG2Globals 8 0 R >>",
              "y")
      .stream(8, "", "globals");
  // Im2 is a plain dictionary with no stream data, so it is not loaded, which is why the map below
  // has three entries and not four.
  page.run("<< /XObject << /Fm0 5 0 R /Im0 6 0 R /Im1 7 0 R /Im2 << /Subtype /Form >> >> >>",
           "/Fm0 Do /Im0 Do /Im1 Do /Im2 Do");
  const XObjectMap& loaded = page.interp.state.xobjmap;
  // Gives the address of the stream held by the document for an object number, or null if there is
  // none. Comparing addresses tells sharing from copying, which equal contents could not.
  const auto object_of = [&](std::uint32_t objid) {
    auto object = page.doc->getobj_shared(objid);
    return object ? (*object)->stream_if() : nullptr;
  };
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded.at("Fm0").get(), object_of(5));
  EXPECT_EQ(loaded.at("Im0").get(), object_of(6));
  // Putting the globals in place changes the image's dictionary. Doing that on a copy leaves the
  // document's object 7 with its original reference.
  EXPECT_NE(loaded.at("Im1").get(), object_of(7));
  EXPECT_EQ(interp_test::object_text(*loaded.at("Im1")->get("DecodeParms")),
            "{JBIG2Globals: stream {Length: 7}}");
}

}  // namespace
}  // namespace kordune
