// Page processing: the page matrix, the order of the device calls around a page, and where the
// content streams come from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/document/pdf_document.h"
#include "core/interp/page_matrix.h"
#include "interp/recording_device.h"
#include "support/pdf_builder.h"

namespace kordune {
namespace {

using interp_test::ProbeDouble;
using interp_test::RecordingDevice;
using interp_test::streams_of;
using Log = std::vector<std::string>;

// The page id is fixed at 7, the number the expected begin_page and end_page lines carry. Contents
// stay unset, so a page made here draws nothing until a test assigns streams to it.
PDFPage page_with(std::optional<Rect> mediabox, std::int64_t rotate = 0, double user_unit = 1.0) {
  PDFPage page;
  page.pageid = 7;
  page.mediabox = mediabox;
  page.rotate = rotate;
  page.user_unit = user_unit;
  return page;
}

// Uses a new interpreter and device for each call, so no state passes between two calls. Only the
// device log is returned; tests that look at the state afterwards build their own interpreter.
Log process(const PDFPage& page, const PDFDocument* doc = nullptr) {
  PDFResourceManager manager(true);
  RecordingDevice device;
  PDFPageInterpreter<RecordingDevice> interp(manager, device);
  interp.process_page(page, doc);
  return device.log;
}

TEST(PageProcessingTest, PageMatrixForEachRotationAndUserUnit) {
  struct Case {
    std::optional<Rect> mediabox;
    std::int64_t rotate;
    double user_unit;
    Matrix expected;
  };
  const Rect box{10, 20, 210, 320};
  // Worked case for 90 degrees: x' = y - 20 and y' = 210 - x, so corner (10, 20) goes to (0, 200)
  // and (210, 320) to (300, 0), a 300 by 200 page at the origin. Only 90, 180 and 270 turn the
  // page here; 45, 360 and -90 get the matrix of rotation 0, without reduction modulo 360. A user
  // unit multiplies all six numbers: 320 and -10 become 160 and -5 at 0.5.
  const Case cases[] = {
      {std::nullopt, 0, 1.0, {1, 0, 0, 1, 0, 0}},
      {box, 0, 1.0, {1, 0, 0, 1, -10, -20}},
      {box, 90, 1.0, {0, -1, 1, 0, -20, 210}},
      {box, 180, 1.0, {-1, 0, 0, -1, 210, 320}},
      {box, 270, 1.0, {0, 1, -1, 0, 320, -10}},
      {box, 45, 1.0, {1, 0, 0, 1, -10, -20}},
      {box, 360, 1.0, {1, 0, 0, 1, -10, -20}},
      {box, -90, 1.0, {1, 0, 0, 1, -10, -20}},
      {Rect{0, 0, 612, 792}, 0, 2.0, {2, 0, 0, 2, 0, 0}},
      // The user unit scales the media box offset too.
      {Rect{100, 100, 712, 892}, 0, 2.0, {2, 0, 0, 2, -200, -200}},
      {Rect{0, 0, 612, 792}, 90, 2.0, {0, -2, 2, 0, 0, 1224}},
      {box, 270, 0.5, {0, 0.5, -0.5, 0, 160, -5}},
  };
  for (const Case& c : cases) {
    // A page without a media box is expected to behave as if it had the default one, both in the
    // matrix and in what begin_page reports.
    const Rect mediabox = c.mediabox.value_or(kDefaultMediaBox);
    EXPECT_EQ(page_matrix(mediabox, c.rotate, c.user_unit), c.expected)
        << c.rotate << " " << c.user_unit;
    // The device receives the media box as stored and the same matrix.
    const Log log = process(page_with(c.mediabox, c.rotate, c.user_unit));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0],
              fmt::format("begin_page 7 [{} {} {} {}] {}", interp_test::num(mediabox.x0),
                          interp_test::num(mediabox.y0), interp_test::num(mediabox.x1),
                          interp_test::num(mediabox.y1), interp_test::matrix_text(c.expected)));
  }
}

TEST(PageProcessingTest, InvertedMediaBoxIsNotReordered) {
  // The offset comes from the first corner as stored, hence -612 -792. Sorting the corners first
  // would give an offset of 0 0.
  EXPECT_EQ(process(page_with(Rect{612, 792, 0, 0}))[0],
            "begin_page 7 [612 792 0 0] (1 0 0 1 -612 -792)");
}

TEST(PageProcessingTest, PageWithoutContentAndDocumentOnlyBeginsSetsAndEnds) {
  EXPECT_EQ(process(page_with(std::nullopt)), (Log{"begin_page 7 [0 0 612 792] (1 0 0 1 0 0)",
                                                   "set_ctm (1 0 0 1 0 0)", "end_page 7"}));
}

TEST(PageProcessingTest, PageContentsRunAsOneStreamAcrossSegments) {
  PDFPage page = page_with(Rect{0, 0, 100, 100}, 0, 1.0);
  // The first break falls inside a number: "1" and "0" must join to 10, giving l 10 0. A separator
  // put between segments would give l 0 0 instead. The last break splits the operands of cm.
  page.contents = streams_of({"0 0 m 1", "0 0 l", " S 1 0 0 1 5 ", "5 cm"});
  EXPECT_EQ(process(page),
            (Log{"begin_page 7 [0 0 100 100] (1 0 0 1 0 0)", "set_ctm (1 0 0 1 0 0)",
                 "paint_path stroke [m 0 0, l 10 0]", "set_ctm (1 0 0 1 5 5)", "end_page 7"}));
}

class PageDocumentTest : public ::testing::Test {
 protected:
  // One page whose /Contents is an array of two streams (one deflated) and whose resources
  // are inherited from the page tree.
  void SetUp() override {
    // The streams depend on each other: the first ends with the operands of the m that opens the
    // second, and its q is closed by the Q there. Running them separately would lose the move.
    const std::string pdf =
        testing::PdfBuilder()
            .object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /ProcSet [/PDF] >> >>")
            .object(3,
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Rotate 90 "
                    "/Contents [4 0 R 5 0 R] >>")
            .stream(4, "/Filter /FlateDecode", testing::deflate_text("q 2 0 0 2 0 0 cm 0 0 "))
            .stream(5, "", "m 5 5 l S Q")
            .build("/Root 1 0 R");
    auto opened = PDFDocument::new_with_cache(testing::to_bytes(pdf), "", 16);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use doc_ and
    // page_ without checking them.
    ASSERT_TRUE(opened.has_value());
    doc_ = *opened;
    auto page = PDFPage::get_page_by_index(*doc_, 0);
    ASSERT_TRUE(page.has_value());
    page_ = *page;
  }

  PDFDocument::Ptr doc_;
  PDFPage page_;
};

TEST_F(PageDocumentTest, ContentsAreDecodedThroughTheDocument) {
  PDFResourceManager manager(true);
  RecordingDevice device;
  PDFPageInterpreter<RecordingDevice> interp(manager, device);
  interp.process_page(page_, doc_.get());
  // Rotation 90 on a box 200 wide gives (0 -1 1 0 0 200); the cm doubles its first four numbers
  // and Q brings the old matrix back. Path points reach the device untransformed, as l 5 5.
  EXPECT_EQ(device.log,
            (Log{fmt::format("begin_page {} [0 0 200 100] (0 -1 1 0 0 200)", page_.pageid),
                 "set_ctm (0 -1 1 0 0 200)", "set_ctm (0 -2 2 0 0 200)",
                 "paint_path stroke [m 0 0, l 5 5]", "set_ctm (0 -1 1 0 0 200)",
                 fmt::format("end_page {}", page_.pageid)}));
  // The document stays with the interpreter; the page's resources are the ones in force.
  EXPECT_EQ(interp.doc, doc_.get());
  // ProcSet is written only on the /Pages node, so finding it here shows that the inherited
  // resources were used.
  EXPECT_TRUE(interp.state.resources.contains("ProcSet"));
}

TEST_F(PageDocumentTest, ContentsHeldByThePageWinOverTheDocument) {
  page_.contents = streams_of({"1 1 m 2 2 l f"});
  const Log log = process(page_, doc_.get());
  // Four entries are begin_page, set_ctm, one paint and end_page, so index 2 is the paint. The
  // document's own streams would have logged six.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2], "paint_path fill [m 1 1, l 2 2]");
}

TEST_F(PageDocumentTest, WithoutDocumentTheAttributesAreNotRead) {
  // The page still names its two streams, but with a null document they are not fetched.
  EXPECT_EQ(process(page_).size(), 3u);  // begin_page, set_ctm, end_page
}

TEST(PageProcessingTest, SecondPageStartsFromAFreshState) {
  PDFResourceManager manager(true);
  RecordingDevice device;
  PDFPageInterpreter<RecordingDevice> interp(manager, device);
  PDFPage first = page_with(std::nullopt);
  // Leaves as much behind as it can: two unmatched q, a line width, a dash, a scaled matrix and an
  // unpainted path.
  first.contents = streams_of({"q q 3 w [2] 0 d 0 0 m 2 0 0 2 0 0 cm 1 1 l"});
  interp.process_page(first, nullptr);
  // The end of a page does not clean up. These checks make sure there is something left for the
  // next page to reset.
  EXPECT_EQ(interp.state.gstack.size(), 2u);
  EXPECT_EQ(interp.state.curpath.size(), 2u);

  PDFPage second = page_with(Rect{0, 0, 50, 50});
  second.contents = streams_of({"S"});
  device.log.clear();
  interp.process_page(second, nullptr);
  // A bare S shows the path it finds: if the first page's path had survived, the list would hold m
  // 0 0 and l 1 1 instead of being empty.
  EXPECT_EQ(device.log, (Log{"begin_page 7 [0 0 50 50] (1 0 0 1 0 0)", "set_ctm (1 0 0 1 0 0)",
                             "paint_path stroke []", "end_page 7"}));
  EXPECT_TRUE(interp.state.gstack.empty());
  EXPECT_EQ(interp.state.graphicstate, PDFGraphicState());
}

TEST(PageProcessingTest, ProbeSeesOnlyTheCallsItDeclares) {
  PDFResourceManager manager(true);
  ProbeDouble probe;
  PDFPageInterpreter<ProbeDouble> interp(manager, probe);
  PDFPage page = page_with(Rect{0, 0, 10, 10});
  interp.process_page(page, nullptr);
  // A page without content still sets the matrix once, before any operator runs.
  EXPECT_EQ(probe.set_ctm_calls, 1);
  EXPECT_EQ(probe.paint_path_calls, 0);

  page.contents = streams_of({"0 0 5 5 re n 0 0 m h S 2 0 0 2 0 0 cm 0 0 m 1 1 l f"});
  interp.process_page(page, nullptr);
  // The S and the f count; the n ends its rectangle without a paint call.
  EXPECT_EQ(probe.paint_path_calls, 2);
  EXPECT_TRUE(probe.found);
  EXPECT_EQ(probe.ctm, (Matrix{2, 0, 0, 2, 0, 0}));
}

TEST(PageProcessingTest, EmptySegmentListRunsNothing) {
  PDFResourceManager manager(true);
  RecordingDevice device;
  PDFPageInterpreter<RecordingDevice> interp(manager, device);
  // The segment is planted in the state and execute is called directly, without the reset that
  // process_page makes. It must therefore survive both a list with no segments and a list of empty
  // ones.
  interp.state.curpath.push_back(PathSegment::move_to(1, 1));
  interp.execute({});
  interp.execute(streams_of({"", ""}));
  EXPECT_TRUE(device.log.empty());
  EXPECT_EQ(interp.state.curpath.size(), 1u);
}

}  // namespace
}  // namespace kordune
