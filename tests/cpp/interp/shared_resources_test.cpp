// Pages that share one resources dictionary naming every page's image and font: a page loads only
// the XObjects its content names, and the fonts of a Font dictionary are loaded once per document,
// so a page reads a bounded number of objects however large the shared dictionary and however
// small the object cache. What each page draws is what it drew when every page loaded the whole
// dictionary, and a broken entry shows on exactly the pages that use it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/document/font_product_cache.h"
#include "core/document/pdf_document.h"
#include "core/font/pdf_cid_font.h"
#include "core/interp/page_interpreter.h"
#include "core/interp/resource_manager.h"
#include "support/pdf_builder.h"

namespace kordune {
namespace {

using Log = std::vector<std::string>;

// Logs the font each string is shown in and the figures and images drawn.
class FontAndImageDevice : public PDFDevice {
 public:
  void render_string(PDFTextState& ts, std::span<const PDFTextSeqItem>, const PDFColorSpace&,
                     const PDFGraphicState&) {
    const std::string name = ts.fontname ? ts.fontname->get() : std::string("-");
    log.push_back("text " + name + " " +
                  (ts.font ? ts.font->fontname().value_or("?") : std::string("no font")));
  }
  void begin_figure(std::string_view name, const FigureBox&, const Matrix&) {
    log.push_back("begin_figure " + std::string(name));
  }
  void end_figure(std::string_view name) { log.push_back("end_figure " + std::string(name)); }
  void render_image(std::string_view name, const PDFStream&) {
    log.push_back("image " + std::string(name));
  }

  Log log;
};

// Objects of the book: 3 the shared resources, 4 a form with resources 5 of its own (font 6),
// 7 a dictionary that is no stream; from 10 the images, then the fonts, contents and pages.
struct Book {
  int pages;
  // Content of page i; by default it writes in font F{i} and draws image Im{i} and the form.
  std::vector<std::string> contents;

  explicit Book(int n) : pages(n) {
    for (int i = 0; i < n; ++i) {
      contents.push_back(fmt::format("BT /F{0} 12 Tf (p) Tj ET /Im{0} Do /Fm Do", i));
    }
  }

  std::string pdf() const {
    const int images = 10;
    const int fonts = images + pages;
    const int streams = fonts + pages;
    const int page_objects = streams + pages;
    std::string kids;
    std::string image_names = "/Fm 4 0 R /Gone 998 0 R /NotStream 7 0 R";
    std::string font_names = "/Bad 999 0 R /Num 5";
    for (int i = 0; i < pages; ++i) {
      kids += fmt::format("{} 0 R ", page_objects + i);
      image_names += fmt::format(" /Im{} {} 0 R", i, images + i);
      font_names += fmt::format(" /F{} {} 0 R", i, fonts + i);
    }
    testing::PdfBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages))
        .object(3, fmt::format("<< /XObject << {} >> /Font << {} >> >>", image_names, font_names))
        .stream(4, "/Subtype /Form /BBox [0 0 1 1] /Resources 5 0 R", "BT /G 1 Tf (f) Tj ET")
        .object(5, "<< /Font << /G 6 0 R >> >>")
        .object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /FormFont >>")
        .object(7, "<< /Subtype /Image /Width 1 /Height 1 >>");
    for (int i = 0; i < pages; ++i) {
      b.stream(images + i, "/Subtype /Image /Width 1 /Height 1", "x")
          .object(fonts + i, fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /Font{} >>", i))
          .stream(streams + i, "", contents[i])
          .object(page_objects + i,
                  fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources 3 0 R "
                              "/Contents {} 0 R >>",
                              streams + i));
    }
    return b.build("/Root 1 0 R");
  }

  PDFDocument::Ptr open(std::size_t cache_capacity) const {
    auto doc = PDFDocument::new_with_cache(testing::to_bytes(pdf()), "", cache_capacity);
    EXPECT_TRUE(doc.has_value());
    return doc ? *doc : nullptr;
  }
};

Log run_page(const PDFDocument::Ptr& doc, std::size_t position) {
  auto page = PDFPage::get_page_by_index(*doc, position);
  EXPECT_TRUE(page.has_value());
  if (!page) return {};
  PDFResourceManager manager(true);
  FontAndImageDevice device;
  PDFPageInterpreter<FontAndImageDevice> interp(manager, device);
  EXPECT_TRUE(interp.process_page(*page, doc.get()).has_value());
  return device.log;
}

Log expected_page(int i) {
  return {fmt::format("text F{} Font{}", i, i), fmt::format("begin_figure Im{}", i),
          fmt::format("image Im{}", i),         fmt::format("end_figure Im{}", i),
          "begin_figure Fm",                    "text G FormFont",
          "end_figure Fm"};
}

TEST(SharedResourcesTest, PagesReadABoundedNumberOfObjectsWhateverTheSharedDictionaryHolds) {
  for (int pages : {16, 64}) {
    const Book book(pages);
    // An object cache far smaller than the dictionary: walking the whole dictionary for every
    // page would evict each object before the next page needs it again.
    const PDFDocument::Ptr doc = book.open(8);
    ASSERT_TRUE(doc);
    for (int i = 0; i < pages; ++i) {
      EXPECT_EQ(run_page(doc, static_cast<std::size_t>(i)), expected_page(i)) << i;
    }
    // The fonts once, then per page a few objects of its own (its page object, content and
    // image, and what of the form the small cache lost). Loading the whole dictionary for every
    // page would read at least `pages` objects per page.
    EXPECT_LE(doc->object_reads(), static_cast<std::size_t>(6 * pages + 16)) << pages << " pages";
    // Each font is prepared once for the whole book, not once per page that lists it.
    const FontProductCache::Stats stats = doc->font_products().stats();
    const auto font = static_cast<std::size_t>(FontProductCache::Kind::Font);
    EXPECT_LE(stats.builds[font] + stats.hits[font], static_cast<std::size_t>(pages + 4))
        << pages << " pages";
  }
}

TEST(SharedResourcesTest, BrokenEntriesShowOnThePagesThatUseThem) {
  Book book(4);
  book.contents[1] = "BT /Bad 12 Tf (p) Tj /Num 12 Tf (p) Tj ET /Gone Do /NotStream Do /Im1 Do";
  book.contents[2] = "/Gone Do BT /F2 12 Tf (p) Tj ET";
  const Log broken_page1 = {"text Bad no font", "text Num no font", "begin_figure Im1",
                            "image Im1", "end_figure Im1"};
  const Log broken_page2 = {"text F2 Font2"};
  // In document order and in reverse, with the caches on and off.
  for (std::size_t capacity : {std::size_t{0}, std::size_t{8}, std::size_t{1024}}) {
    for (bool reverse : {false, true}) {
      const PDFDocument::Ptr doc = book.open(capacity);
      ASSERT_TRUE(doc);
      std::vector<Log> logs(4);
      for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t i = reverse ? 3 - k : k;
        logs[i] = run_page(doc, i);
      }
      EXPECT_EQ(logs[0], expected_page(0)) << capacity << " " << reverse;
      EXPECT_EQ(logs[1], broken_page1) << capacity << " " << reverse;
      EXPECT_EQ(logs[2], broken_page2) << capacity << " " << reverse;
      EXPECT_EQ(logs[3], expected_page(3)) << capacity << " " << reverse;
    }
  }
}

// Resources naming their XObject dictionary by reference, with the object cache off: the
// dictionary is read once for the page, however many names the content uses, once more for a
// form with resources of its own, and not again for a form that borrows the page's. Names the
// dictionary does not list are not remembered.
TEST(SharedResourcesTest, AnIndirectXObjectDictionaryIsReadOncePerResourcesInForce) {
  const int images = 200;
  const int absent = 50;
  std::string names = "/Fm 6 0 R /Own 7 0 R /Gone 999 0 R";
  std::string content;
  Log expected;
  auto draws = [&](int i) {
    expected.insert(expected.end(), {fmt::format("begin_figure Im{}", i),
                                     fmt::format("image Im{}", i),
                                     fmt::format("end_figure Im{}", i)});
  };
  for (int i = 0; i < images; ++i) {
    names += fmt::format(" /Im{} {} 0 R", i, 10 + i);
    content += fmt::format("/Im{} Do ", i);
    draws(i);
  }
  for (int i = 0; i < absent; ++i) content += fmt::format("/Absent{} Do /Gone Do ", i);
  content += "/Fm Do /Own Do";
  expected.push_back("begin_figure Fm");
  draws(0);
  draws(1);
  expected.push_back("end_figure Fm");
  expected.push_back("begin_figure Own");
  draws(2);
  expected.push_back("end_figure Own");

  testing::PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] "
                 "/Resources << /XObject 5 0 R >> /Contents 4 0 R >>")
      .stream(4, "", content)
      .object(5, fmt::format("<< {} >>", names))
      .stream(6, "/Subtype /Form /BBox [0 0 1 1]", "/Im0 Do /Im1 Do /Absent0 Do")
      .stream(7, "/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject 5 0 R >>", "/Im2 Do");
  for (int i = 0; i < images; ++i) b.stream(10 + i, "/Subtype /Image /Width 1 /Height 1", "x");
  auto doc = PDFDocument::new_with_cache(testing::to_bytes(b.build("/Root 1 0 R")), "", 0);
  ASSERT_TRUE(doc.has_value());
  auto page = PDFPage::get_page_by_index(**doc, 0);
  ASSERT_TRUE(page.has_value());
  const std::size_t before = (*doc)->object_reads();

  PDFResourceManager manager(false);
  FontAndImageDevice device;
  PDFPageInterpreter<FontAndImageDevice> interp(manager, device);
  ASSERT_TRUE(interp.process_page(*page, doc->get()).has_value());
  EXPECT_EQ(device.log, expected);
  // Per image one read; the rest: the content, the dictionary twice, the two forms, the broken
  // entry, and the image the form with its own resources loads again.
  EXPECT_LE((*doc)->object_reads() - before, static_cast<std::size_t>(images + 10));
  // Of the names that gave nothing, only the one the dictionary lists is kept.
  EXPECT_EQ(interp.state.unusable_xobjects.size(), 1u);
}

}  // namespace
}  // namespace kordune
