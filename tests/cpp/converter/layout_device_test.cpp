// The layout devices' page cycle: page boxes, figures, images, marked content, results, errors
// kept for the page job, and the edge probe.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "converter/layout_page_support.h"
#include "core/converter/base/pdf_edge_probe.h"
#include "core/converter/base/pdf_layout_analyzer.h"
#include "core/converter/base/pdf_table_collector.h"

namespace kordune {
namespace {

using converter_test::layout_first_page;
using converter_test::one_page_pdf;

TEST(LayoutDeviceTest, EmptyPageHasTheTransformedMediaBox) {
  PageArena arena;
  auto page = layout_first_page(arena, one_page_pdf(""));
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->container.items.empty());
  EXPECT_EQ(page->bbox(), (PlaneBox{0, 0, 612, 792}));
  EXPECT_EQ(page->pageid, 1);
  EXPECT_EQ(page->rotate, 0.0);
  EXPECT_FALSE(page->container.groups);
  // A quarter turn swaps width and height, and the box still starts at 0 0. The arena is used
  // again for this second page.
  auto rotated = layout_first_page(arena, one_page_pdf("", "", "/Rotate 90"));
  ASSERT_TRUE(rotated);
  EXPECT_EQ(rotated->bbox(), (PlaneBox{0, 0, 792, 612}));
}

TEST(LayoutDeviceTest, FiguresAndTheImagesInThem) {
  PageArena arena;
  PDFPageAggregator device(std::nullopt, 7, arena.context());
  Dict attrs;
  // Sizes count only as integers, so this real number leaves the width absent instead of being cut
  // to 20.
  attrs.set("Width", PDFObject(20.5));
  // The short key "H" is accepted for the height. Only the low 32 bits of the value are kept, so
  // 2^32 + 30 becomes 30.
  attrs.set("H", PDFObject((std::int64_t{1} << 32) + 30));
  attrs.set("ImageMask", PDFObject(true));
  // Only the names in this array end up in the image's colour space; the number and the string are
  // passed over.
  attrs.set("ColorSpace", PDFObject(PDFObject::Array{PDFObject::name("Indexed"),
                                                     PDFObject::name("DeviceRGB"), PDFObject(255),
                                                     PDFObject::string("abc")}));
  const PDFStream image(std::move(attrs), std::vector<std::uint8_t>{});

  device.begin_page(1, Rect{0, 0, 200, 100}, Matrix::identity());
  device.render_image("Outside", image);  // not in a figure: not recorded
  // The figure box is x, y, width, height, while the result holds two corners: 10 20 100 50
  // becomes 10 20 110 70.
  device.begin_figure("Fm1", FigureBox{10, 20, 100, 50}, Matrix::identity());
  device.render_image("Im1", image);  // the image takes the figure container's box
  device.end_figure("Fm1");
  // This matrix sends (x, y) to (100 - y, x). The box from 0 0 to 10 20 therefore becomes 80 to
  // 100 across and 0 to 10 up, and the result must be put in order from low to high corner.
  device.begin_figure("Fm2", FigureBox{0, 0, 10, 20}, Matrix{0, 1, -1, 0, 100, 0});
  device.end_figure("Fm2");
  device.end_page(1);
  ASSERT_TRUE(device.status());
  auto result = device.get_result();
  ASSERT_TRUE(result);
  const LTPage& page = **result;
  // The page id is the number given to the constructor, not the 1 passed to begin_page.
  EXPECT_EQ(page.pageid, 7);
  // Fm2 has nothing in it and is kept all the same, while the image drawn outside a figure adds no
  // item.
  ASSERT_EQ(page.container.items.size(), 2u);
  const LTFigure* fm1 = page.container.items[0].figure();
  const LTFigure* fm2 = page.container.items[1].figure();
  ASSERT_TRUE(fm1 && fm2);
  EXPECT_EQ(fm1->name, "Fm1");
  EXPECT_EQ(fm1->bbox(), (PlaneBox{10, 20, 110, 70}));
  EXPECT_EQ(fm2->bbox(), (PlaneBox{80, 0, 100, 10}));
  EXPECT_EQ(fm2->matrix, (Matrix{0, 1, -1, 0, 100, 0}));
  ASSERT_EQ(fm1->container.items.size(), 1u);
  const LTImage* im = fm1->container.items[0].get_if<LTImage>();
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->name, "Im1");
  EXPECT_EQ(im->bbox(), (PlaneBox{10, 20, 110, 70}));
  EXPECT_EQ(im->srcsize, (ImageSourceSize{std::nullopt, 30}));  // a real width is absent
  EXPECT_TRUE(im->imagemask);
  EXPECT_EQ(im->bits, 1);  // no BitsPerComponent
  EXPECT_EQ(im->colorspace, (std::vector<std::string>{"Indexed", "DeviceRGB"}));
}

TEST(LayoutDeviceTest, ImagesInFiguresGoToTheImageWriter) {
  // The process id in the name keeps test processes running side by side out of each other's
  // directory. Whatever an earlier run left there is removed first, because the files are counted
  // below.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / fmt::format("kordune-images-{}", getpid());
  std::filesystem::remove_all(dir);
  auto writer = ImageWriter::create(dir);
  ASSERT_TRUE(writer);
  auto shared = std::make_shared<ImageWriter>(std::move(*writer));
  Dict gray;
  gray.set("Width", PDFObject(2));
  gray.set("Height", PDFObject(1));
  gray.set("BitsPerComponent", PDFObject(8));
  gray.set("ColorSpace", PDFObject::name("DeviceGray"));
  // The copy has to be made before gray is moved into the good stream further down.
  Dict broken = gray;
  broken.set("Filter", PDFObject::name("FlateDecode"));
  const PDFStream good(std::move(gray), std::vector<std::uint8_t>{0x10, 0xF0});
  // These three bytes do not form a zlib stream, so decoding them fails and no picture can be
  // written.
  const PDFStream bad(std::move(broken), std::vector<std::uint8_t>{1, 2, 3});

  PageArena arena;
  PDFPageAggregator device =
      PDFPageAggregator::new_with_imagewriter(std::nullopt, 1, arena.context(), shared);
  device.begin_page(1, Rect{0, 0, 100, 100}, Matrix::identity());
  device.render_image("Outside", good);  // not in a figure: neither recorded nor written
  device.begin_figure("Im1", FigureBox{0, 0, 1, 1}, Matrix::identity());
  device.render_image("Im1", good);
  device.end_figure("Im1");
  device.begin_figure("Im2", FigureBox{0, 0, 1, 1}, Matrix::identity());
  device.render_image("Im2", bad);  // the writer fails; the image is recorded all the same
  device.end_figure("Im2");
  device.end_page(1);
  // A failed export does not become an error of the device, so the page can still be fetched.
  ASSERT_TRUE(device.status());
  auto page = device.get_result();
  ASSERT_TRUE(page);
  ASSERT_EQ((*page)->container.items.size(), 2u);
  EXPECT_EQ((*page)->container.items[1].figure()->container.items.size(), 1u);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files.push_back(entry.path().filename().string());
  }
  // One file for two images in figures: the bad one leaves nothing behind. Only the start of the
  // name is checked, so the ending can change without failing this test.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].rfind("Im1", 0), 0u) << files[0];
  std::filesystem::remove_all(dir);
}

TEST(LayoutDeviceTest, ImagesOfAPdfAndTheirFigures) {
  // An image XObject drawn under a 50 x 40 matrix at (100, 200): a figure of the unit square.
  testing::PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 "
           "5 0 R >> >> /Contents 4 0 R >>");
  // The matrix maps the unit square to 100 to 150 across and 200 to 240 up. Drawing the image
  // opens a figure with that box and the resource's name, and the image goes inside it with the
  // same box.
  b.stream(4, "", "q 50 0 0 40 100 200 cm /Im0 Do Q");
  // Two samples of 8 bits in one row need two bytes, which "ab" supplies.
  b.stream(5, "/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace "
              "/DeviceGray",
           "ab");
  PageArena arena;
  auto page = layout_first_page(arena, b.build("/Root 1 0 R"));
  ASSERT_TRUE(page);
  ASSERT_EQ(page->container.items.size(), 1u);
  const LTFigure* figure = page->container.items[0].figure();
  ASSERT_NE(figure, nullptr);
  EXPECT_EQ(figure->name, "Im0");
  EXPECT_EQ(figure->bbox(), (PlaneBox{100, 200, 150, 240}));
  ASSERT_EQ(figure->container.items.size(), 1u);
  const LTImage* image = figure->container.items[0].get_if<LTImage>();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->bbox(), (PlaneBox{100, 200, 150, 240}));
  EXPECT_EQ(image->srcsize, (ImageSourceSize{2, 1}));
  EXPECT_EQ(image->bits, 8);
  EXPECT_EQ(image->colorspace, std::vector<std::string>{"DeviceGray"});
}

TEST(LayoutDeviceTest, MarkedContentIdsFromProperties) {
  PageArena arena;
  PDFLayoutAnalyzer device(std::nullopt, 1, arena.context());
  device.end_tag();  // nothing open: nothing happens
  EXPECT_FALSE(device.current_mcid());
  PDFStackValue::Dict props;
  // Only the low 32 bits of an integer MCID are kept, so 2^32 + 5 becomes 5.
  props.set("MCID", PDFStackValue::integer((std::int64_t{1} << 32) + 5));
  device.begin_tag(PSLiteral("P"), &props);
  EXPECT_EQ(device.current_mcid(), 5);
  PDFStackValue::Dict real;
  real.set("MCID", PDFStackValue::real(7));
  // The tag is opened even though its id does not count. The current tag is then "Span", while the
  // current id is still the 5 of the tag around it.
  device.begin_tag(PSLiteral("Span"), &real);  // a real MCID counts as none
  EXPECT_EQ(device.current_mcid(), 5);
  EXPECT_EQ(arena.resolve(device.current_tag_key()), "Span");
  // Two tags were opened, so two calls are needed to close them. Afterwards both the id and the
  // tag are back to none.
  device.end_tag();
  device.end_tag();
  EXPECT_FALSE(device.current_mcid());
  EXPECT_EQ(device.current_tag_key(), kNoString);
}

TEST(LayoutDeviceTest, TheRecordsAreGoneOnceThePageIsMade) {
  // Text inside and outside marked content, two fonts and a dashed line, so that the page puts
  // several kinds of data into the arena.
  const std::string pdf = one_page_pdf(
      "/Span <</MCID 3>> BDC BT /F1 12 Tf 72 700 Td (Hello) Tj ET EMC "
      "[2 1] 0 d 0 0 m 100 0 l S BT /F2 10 Tf 72 600 Td (world) Tj ET",
      converter_test::kStandardFonts);
  // The check runs with layout analysis and without it, since the records must be gone either way.
  for (const std::optional<LAParams> laparams : {std::optional<LAParams>(LAParams()),
                                                 std::optional<LAParams>()}) {
    PageArena arena;
    const auto page = layout_first_page(arena, pdf, laparams);
    ASSERT_TRUE(page);
    // Nothing of the page is left in the arena: its texts are gone, its storage is ordinary.
    EXPECT_FALSE(arena.lookup_text(1));
    // The limit is 8 MiB of storage still reserved after the page is made.
    EXPECT_LE(arena.bytes_reserved(), std::size_t{8} << 20);
    std::string text;
    std::vector<std::string> fonts;
    // The texts and font names are read after the arena has let go of the page, so the page has to
    // hold its own. A font is added only when it differs from the one before, which gives the
    // fonts in order of use.
    converter_test::for_each_char(page->container, [&](const LTChar& c) {
      text += c.get_text();
      if (fonts.empty() || fonts.back() != c.fontname()) fonts.push_back(c.fontname());
    });
    EXPECT_EQ(text, "Helloworld");
    EXPECT_EQ(fonts, (std::vector<std::string>{"Helvetica", "Courier"}));
  }
}

TEST(LayoutDeviceTest, ASecondEndOfPageWithoutAPageKeepsTheFirst) {
  PageArena arena;
  PDFPageAggregator device(std::nullopt, 1, arena.context());
  // Asking before any page has ended gives an error, not an empty page.
  EXPECT_EQ(device.get_result().error().message(), "invalid argument: No result available");
  device.begin_page(1, Rect{0, 0, 100, 50}, Matrix::identity());
  device.end_page(1);
  // No page is open at this point, so the call must neither replace the finished page nor raise an
  // error.
  device.end_page(1);
  auto page = device.get_result();
  ASSERT_TRUE(page);
  EXPECT_EQ((*page)->bbox(), (PlaneBox{0, 0, 100, 50}));
  EXPECT_EQ((*page)->pageid, 1);  // numbered once
}

TEST(LayoutDeviceTest, AnOpenFigureAtTheEndOfThePageIsAnError) {
  PageArena arena;
  PDFPageAggregator device(std::nullopt, 1, arena.context());
  device.begin_page(1, Rect{0, 0, 100, 50}, Matrix::identity());
  // This figure is left open, so end_page finds more than the page itself on the stack.
  device.begin_figure("Fm0", FigureBox{0, 0, 1, 1}, Matrix::identity());
  device.end_page(1);
  ASSERT_FALSE(device.status());
  EXPECT_EQ(device.status().error().message(), "invalid argument: stack not empty");
  // The same error comes back from get_result, so a caller who skips status() still learns of it.
  EXPECT_EQ(device.get_result().error().message(), "invalid argument: stack not empty");
  // The device is usable again, and the first error stays.
  device.begin_page(2, Rect{0, 0, 100, 50}, Matrix::identity());
  device.end_page(2);
  // The second page is complete, yet the status still reports the failure of the first. A caller
  // cannot use it to judge a later page alone.
  EXPECT_FALSE(device.status());
}

TEST(LayoutDeviceTest, EndFigureWithoutItsBeginDropsThePage) {
  PageArena arena;
  PDFLayoutAnalyzer device(std::nullopt, 1, arena.context());
  device.begin_page(Rect{0, 0, 10, 10}, Matrix::identity());
  // With no figure open, the page itself is on top of the stack, and this call takes it off.
  // Ending the page then yields nothing, but the status stays good, so the missing result is the
  // only sign.
  device.end_figure();
  EXPECT_FALSE(device.has_container());
  EXPECT_FALSE(device.end_page_arena());
  EXPECT_TRUE(device.status());
}

TEST(LayoutDeviceTest, FiguresNestNoDeeperThanForms) {
  PageArena arena;
  PDFPageAggregator device(std::nullopt, 1, arena.context());
  device.begin_page(1, Rect{0, 0, 100, 50}, Matrix::identity());
  // Five more than the limit, so that some begins fall beyond it.
  const std::size_t depth = PDFLayoutAnalyzer::kMaxFigureDepth + 5;
  for (std::size_t i = 0; i < depth; ++i) {
    device.begin_figure("F", FigureBox{0, 0, 1, 1}, Matrix::identity());
  }
  PDFTextState ts;
  ts.fontsize = 10;
  // The text state has a size but no font; the string must still give one character.
  const std::vector<PDFTextSeqItem> seq = {PDFTextSeqItem::bytes("A")};
  device.render_string(ts, seq, PDFColorSpace{}, PDFGraphicState());
  // The ends match all the begins, including the five that made no figure. Those five must not
  // close a real figure: otherwise the stack would run out early and take the page with it, as an
  // unmatched end_figure does.
  for (std::size_t i = 0; i < depth; ++i) device.end_figure("F");
  device.end_page(1);
  auto page = device.get_result();
  ASSERT_TRUE(page);
  std::size_t levels = 0;
  const LTLayoutContainer* container = &(*page)->container;
  // Each kept figure is the first item of the one around it, so following the first items counts
  // the levels.
  while (!container->items.empty() && container->items[0].figure()) {
    container = &container->items[0].figure()->container;
    ++levels;
  }
  EXPECT_EQ(levels, PDFLayoutAnalyzer::kMaxFigureDepth);
  ASSERT_EQ(container->items.size(), 1u);  // the text went into the innermost figure kept
  EXPECT_TRUE(container->items[0].get_if<LTChar>());
}

TEST(LayoutDeviceTest, TableCollectorKeepsTheRecords) {
  PageArena arena;
  PDFTableCollector device(std::nullopt, 4, arena.context());
  // Before a page has ended there is nothing to take, which shows as an empty optional and not as
  // an error.
  EXPECT_FALSE(device.take_result());
  device.begin_page(1, Rect{0, 0, 100, 50}, Matrix::identity());
  // A move followed by one straight segment is recorded as a line. The collector hands out the
  // arena's own records, not layout items.
  const std::vector<PathSegment> path = {PathSegment::move_to(0, 0), PathSegment::line_to(5, 0)};
  device.paint_path(PDFGraphicState(), true, false, false, path);
  device.end_page(1);
  std::optional<ArenaPage> page = device.take_result();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->pageid, 4);
  EXPECT_EQ(page->bbox, (Rect{0, 0, 100, 50}));
  ASSERT_EQ(page->items.size(), 1u);
  EXPECT_EQ(page->items[0].kind(), ArenaItemKind::Line);
}

TEST(LayoutDeviceTest, EdgeProbeLooksForLinesAndCurves) {
  // Closing a path adds no edge by itself: without a line or a curve segment there is nothing to
  // find.
  const std::vector<PathSegment> only_move = {PathSegment::move_to(0, 0),
                                              PathSegment::close_path()};
  const std::vector<PathSegment> with_line = {PathSegment::move_to(0, 0),
                                              PathSegment::line_to(1, 0)};
  const std::vector<PathSegment> with_curve = {PathSegment::move_to(0, 0),
                                               PathSegment::curve_to(1, 1, 2, 2, 3, 3)};
  PDFEdgeProbe probe;
  EXPECT_FALSE(probe.ctm);
  probe.set_ctm(Matrix{2, 0, 0, 2, 0, 0});
  EXPECT_EQ(probe.ctm, (Matrix{2, 0, 0, 2, 0, 0}));
  probe.paint_path(PDFGraphicState(), true, false, false, only_move);
  EXPECT_FALSE(probe.has_edges);
  // The three flags are the reverse of those in the call before, and the path still counts: the
  // segments decide, not the way they are painted.
  probe.paint_path(PDFGraphicState(), false, true, true, with_line);
  EXPECT_TRUE(probe.has_edges);
  // A new probe is needed for the curve, because has_edges is already true on the first one and
  // would prove nothing.
  PDFEdgeProbe curves;
  curves.paint_path(PDFGraphicState(), true, false, false, with_curve);
  EXPECT_TRUE(curves.has_edges);
}

}  // namespace
}  // namespace kordune
