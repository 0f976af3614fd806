// The products of a document's font streams (ToUnicode maps, embedded CMaps, the maps
// read from TrueType cmap tables) and whole fonts are built once per document and shared by
// every page, form and thread, with exactly what the device sees unchanged; a TrueType program
// is decoded only when the font's text needs its cmap table.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/document/font_product_cache.h"
#include "core/interp/font_loading.h"
#include "font/ttf_builder.h"
#include "interp/ops_test_util.h"

namespace kordune {
namespace {

using interp_test::Log;
using interp_test::num;
using Kind = FontProductCache::Kind;

// Logs every shown string as its fonts and, per code, the CID, text, width and displacement the
// font gives, so two runs compare on everything a text device reads from fonts.
class FontLogDevice : public PDFDevice {
 public:
  void render_string(PDFTextState& ts, std::span<const PDFTextSeqItem> seq, const PDFColorSpace&,
                     const PDFGraphicState&) {
    std::string line = ts.fontname ? ts.fontname->get() : std::string("-");
    if (!ts.font) {
      log.push_back(line + " no font");
      return;
    }
    const PDFCIDFont& font = *ts.font;
    line += fmt::format(" {} base {} descent {} vertical {} dw {}:", font.fontname().value_or("?"),
                        font.basefont().value_or("?"), num(font.get_descent()), font.is_vertical(),
                        num(font.default_width()));
    for (const PDFTextSeqItem& item : seq) {
      const std::string* codes = item.bytes_if();
      if (codes == nullptr) continue;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(codes->data());
      for (std::uint32_t cid : font.decode({bytes, codes->size()})) {
        const CharDisp disp = font.char_disp(cid);
        const auto* h = std::get_if<CharDisp::Horizontal>(&disp.value);
        line += fmt::format(" {}={}/{}/{}", cid, font.to_unichr(cid).value_or("?"),
                            num(font.char_width(cid)), h ? num(h->advance) : "v");
        text += font.to_unichr(cid).value_or("?");
      }
    }
    log.push_back(line);
  }
  void begin_figure(std::string_view name, const FigureBox&, const Matrix&) {
    log.push_back(fmt::format("begin_figure {}", name));
  }
  void end_figure(std::string_view name) { log.push_back(fmt::format("end_figure {}", name)); }

  Log log;
  std::string text;  // every character shown, in order
};

std::string text_of(const testing::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A TrueType program whose cmap maps the three letters from `first` to glyphs 1, 2 and 3.
std::string truetype_program(char first) {
  using testing::Segment;
  const auto start = static_cast<std::uint16_t>(first);
  const Segment letters{
      start, static_cast<std::uint16_t>(start + 2), static_cast<std::int16_t>(1 - start), {}};
  const Segment last{0xFFFF, 0xFFFF, 1, {}};
  return text_of(testing::ttf_with_cmap({{3, 1, testing::format4({letters, last})}}));
}

constexpr const char* kAbcToUnicode =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n1 begincodespacerange\n"
    "<0000> <FFFF>\nendcodespacerange\n3 beginbfchar\n<0001> <0041>\n<0002> <0042>\n"
    "<0003> <0043>\nendbfchar\nendcmap\nend\nend\n";
// Keyed by the one-byte codes of the embedded CMap below, not by its CIDs.
constexpr const char* kStuToUnicode =
    "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n1 beginbfrange\n<20> <22> <0073>\n"
    "endbfrange\n";
constexpr const char* kEmbeddedCMap =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n1 begincodespacerange\n"
    "<00> <FF>\nendcodespacerange\n1 begincidrange\n<20> <22> 100\nendcidrange\nendcmap\n"
    "end\nend\n";

// Three pages and a form sharing fonts of every kind:
//   30 Type0 over TrueType with ToUnicode 40 (and a TrueType program 41 it never needs),
//   33 Type0 over TrueType without ToUnicode: its text comes from program 42's cmap,
//   36 Type0 with the embedded CMap 43 and the code-keyed ToUnicode 44,
//   38 a simple font whose Encoding 45 is shared through the document,
//   39 another Type0 font sharing descendant 31 and ToUnicode 40 with font 30,
//   46 a font without any name, which reports the resource name it is loaded under.
struct FontDocument {
  std::string pdf;
  std::string tounicode_abc = kAbcToUnicode;
  std::string tounicode_stu = kStuToUnicode;
  std::string program_unused = truetype_program('a');
  std::string program_xyz = truetype_program('x');

  FontDocument() {
    const std::string adobe_identity =
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>";
    testing::PdfBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >>")
        .object(10,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font "
                "<< /F1 30 0 R /F2 33 0 R /F4 38 0 R /N1 46 0 R >> >> /Contents 20 0 R >>")
        .object(11,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font "
                "<< /F1 30 0 R /F5 39 0 R /N2 46 0 R >> /XObject << /X1 50 0 R >> >> "
                "/Contents 21 0 R >>")
        .object(12,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font "
                "<< /F3 36 0 R /F2 33 0 R >> /XObject << /X1 50 0 R >> >> "
                "/Contents 22 0 R >>")
        .stream(20, "",
                "BT /F1 10 Tf <000100020003> Tj /F2 10 Tf <000100020003> Tj /F4 9 Tf (AB) Tj "
                "/N1 8 Tf (AA) Tj ET")
        .stream(21, "", "BT /F5 12 Tf <0003> Tj /N2 8 Tf (A) Tj ET /X1 Do")
        .stream(22, "", "BT /F3 10 Tf < 20 21 22 > Tj /F2 7 Tf <0002> Tj ET /X1 Do")
        .object(30,
                "<< /Type /Font /Subtype /Type0 /BaseFont /Alpha /Encoding /Identity-H "
                "/DescendantFonts [31 0 R] /ToUnicode 40 0 R >>")
        .object(31, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Alpha " + adobe_identity +
                        " /FontDescriptor 32 0 R /W [1 [500 600 700]] >>")
        .object(32,
                "<< /Type /FontDescriptor /FontName /Alpha /Descent -200 "
                "/FontFile2 41 0 R >>")
        .object(33,
                "<< /Type /Font /Subtype /Type0 /BaseFont /Beta /Encoding /Identity-H "
                "/DescendantFonts [34 0 R] >>")
        .object(34, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Beta " + adobe_identity +
                        " /FontDescriptor 35 0 R /DW 450 >>")
        .object(35, "<< /Type /FontDescriptor /FontName /Beta /FontFile2 42 0 R >>")
        .object(36,
                "<< /Type /Font /Subtype /Type0 /BaseFont /Gamma /Encoding 43 0 R "
                "/DescendantFonts [37 0 R] /ToUnicode 44 0 R >>")
        .object(37,
                "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Gamma "
                "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> "
                "/W [100 102 800] >>")
        .object(38, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding 45 0 R >>")
        .object(39,
                "<< /Type /Font /Subtype /Type0 /BaseFont /Delta /Encoding /Identity-H "
                "/DescendantFonts [31 0 R] /ToUnicode 40 0 R >>")
        .stream(40, "/Filter /FlateDecode", testing::deflate_text(tounicode_abc))
        .stream(41, "/Filter /FlateDecode", testing::deflate_text(program_unused))
        .stream(42, "/Filter /FlateDecode", testing::deflate_text(program_xyz))
        .stream(43, "/Type /CMap /CMapName /Custom-H", kEmbeddedCMap)
        .stream(44, "", tounicode_stu)
        .object(45, "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [65 /B] >>")
        .object(46, "<< /Type /Font /Subtype /Type1 /FirstChar 65 /Widths [321] >>")
        .stream(50,
                "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Font "
                "<< /F1 30 0 R /F3 36 0 R >> >>",
                "BT /F1 6 Tf <0002> Tj /F3 6 Tf < 22 > Tj ET");
    pdf = b.build("/Root 1 0 R");
  }

  PDFDocument::Ptr open(bool caching) const {
    auto doc = PDFDocument::new_with_cache(testing::to_bytes(pdf), "",
                                           PDFDocument::cache_capacity_for(caching));
    EXPECT_TRUE(doc.has_value());
    return doc ? *doc : nullptr;
  }
};

const FontDocument& font_document() {
  static const FontDocument doc;
  return doc;
}

// Runs the pages in `order` (positions), each through a fresh interpreter as a page job does.
FontLogDevice run_pages(const PDFDocument& doc, const std::vector<std::size_t>& order) {
  FontLogDevice device;
  for (std::size_t position : order) {
    auto page = PDFPage::get_page_by_index(doc, position);
    EXPECT_TRUE(page.has_value());
    if (!page) continue;
    PDFResourceManager manager(true);
    PDFPageInterpreter<FontLogDevice> interp(manager, device);
    interp.process_page(*page, &doc);
  }
  return device;
}

const std::vector<std::size_t> kAllPages = {0, 1, 2};

// What the fixture's fonts show, checked by hand: page 1 through ToUnicode 40, program 42's cmap,
// the shared WinAnsi encoding with /B at 65, and the standard encoding of the nameless font;
// page 2 through font 39 and the form; page 3 through the code-keyed ToUnicode 44.
constexpr const char* kShownText =
    "ABCxyzBBAA"
    "CABu"
    "stuyBu";

TEST(FontCacheTest, SameDeviceCallsWithAndWithoutCaching) {
  const FontDocument& fixture = font_document();
  const FontLogDevice off = run_pages(*fixture.open(false), kAllPages);
  EXPECT_EQ(off.text, kShownText);
  auto doc = fixture.open(true);
  const FontLogDevice on = run_pages(*doc, kAllPages);
  EXPECT_EQ(on.log, off.log);
  // Again on the same document, now answered from its cache, in another order.
  const FontLogDevice again = run_pages(*doc, {2, 0, 1});
  EXPECT_EQ(again.log, run_pages(*fixture.open(false), {2, 0, 1}).log);
  EXPECT_GT(doc->font_products().stats().hits[static_cast<std::size_t>(Kind::Font)], 0u);
}

TEST(FontCacheTest, EachFontStreamIsInflatedAndParsedOncePerDocument) {
  auto doc = font_document().open(true);
  for (int pass = 0; pass < 3; ++pass) run_pages(*doc, kAllPages);
  const FontProductCache::Stats stats = doc->font_products().stats();
  auto builds = [&](Kind kind) { return stats.builds[static_cast<std::size_t>(kind)]; };
  EXPECT_EQ(builds(Kind::ToUnicode), 2u);     // streams 40 and 44
  EXPECT_EQ(builds(Kind::TrueTypeCMap), 1u);  // program 42; 41 is never needed
  EXPECT_EQ(builds(Kind::EmbeddedCMap), 1u);  // stream 43
  // Fonts 30, 33, 36, 38 and 39 once; the nameless font 46 on each of its 2 pages per pass.
  EXPECT_EQ(builds(Kind::Font), 5u + 2u * 3u);
  EXPECT_EQ(stats.evictions, 0u);

  // With caching off every use builds again: each page, each form run, each pass.
  auto uncached = font_document().open(false);
  for (int pass = 0; pass < 3; ++pass) run_pages(*uncached, kAllPages);
  const FontProductCache::Stats off = uncached->font_products().stats();
  EXPECT_EQ(off.builds[static_cast<std::size_t>(Kind::ToUnicode)], 3u * 8u);
  EXPECT_EQ(off.entries, 0u);
}

TEST(FontCacheTest, FontsAndTheirProductsAreSharedAcrossPages) {
  auto doc = font_document().open(true);
  auto fonts_of_page = [&](std::size_t position) {
    PDFResourceManager manager(true);
    FontLogDevice device;
    PDFPageInterpreter<FontLogDevice> interp(manager, device);
    auto page = PDFPage::get_page_by_index(*doc, position);
    EXPECT_TRUE(page.has_value());
    interp.init_resources(page->resources, doc.get());
    return interp.state.fontmap;
  };
  const FontMap first = fonts_of_page(0);
  const FontMap second = fonts_of_page(1);
  EXPECT_EQ(first.at("F1"), second.at("F1"));  // one font object for dictionary 30
  // Fonts 30 and 39 are different fonts over one ToUnicode stream.
  EXPECT_NE(first.at("F1"), second.at("F5"));
  EXPECT_EQ(first.at("F1")->unicode_map(), second.at("F5")->unicode_map());
  // The nameless font reports the name it was loaded under, so each use builds its own.
  EXPECT_EQ(first.at("N1")->fontname(), "N1");
  EXPECT_EQ(second.at("N2")->fontname(), "N2");

  auto uncached = font_document().open(false);
  std::size_t ignored = 0;
  auto a = load_font("F1", PDFObject(PDFObjRef{30, 0}), uncached.get(), ignored);
  auto b = load_font("F1", PDFObject(PDFObjRef{30, 0}), uncached.get(), ignored);
  EXPECT_NE(a, b);
  EXPECT_NE(a->unicode_map(), b->unicode_map());
}

TEST(FontCacheTest, TrueTypeProgramIsDecodedOnlyWhenItsCmapIsNeeded) {
  const FontDocument& fixture = font_document();
  struct Case {
    const char* resources;
    std::size_t decoded;  // bytes of ToUnicode and TrueType streams decoded
    std::size_t truetype_builds;
  };
  const Case cases[] = {
      // ToUnicode gives the text: program 41 stays encoded.
      {"<< /Font << /F1 30 0 R >> >>", fixture.tounicode_abc.size(), 0},
      // No ToUnicode: the text comes from program 42's cmap table.
      {"<< /Font << /F2 33 0 R >> >>", fixture.program_xyz.size(), 1},
      {"<< /Font << /F4 38 0 R >> >>", 0, 0},
  };
  for (bool caching : {true, false}) {
    for (const Case& c : cases) {
      auto doc = fixture.open(caching);
      FontMap fonts;
      // Loading twice: a shared font is charged its decoded bytes again, as without caching.
      EXPECT_EQ(load_fonts(fonts, interp_test::parse_dict(c.resources), doc.get()), c.decoded)
          << c.resources;
      EXPECT_EQ(load_fonts(fonts, interp_test::parse_dict(c.resources), doc.get()), c.decoded)
          << c.resources;
      const auto builds = doc->font_products().stats().builds;
      EXPECT_EQ(builds[static_cast<std::size_t>(Kind::TrueTypeCMap)],
                c.truetype_builds * (caching ? 1 : 2))
          << c.resources;
    }
  }
}

// Eight threads running every page of one shared document, each starting at another page, see
// what one thread sees, and each shared product is still built once.
TEST(FontCacheTest, ThreadsShareOneDocument) {
  const FontDocument& fixture = font_document();
  constexpr int kThreads = 8;
  constexpr int kPasses = 2;
  std::vector<Log> expected;
  for (std::size_t position : kAllPages) {
    expected.push_back(run_pages(*fixture.open(false), {position}).log);
  }
  auto doc = fixture.open(true);
  std::atomic<int> waiting{kThreads};
  std::vector<std::vector<Log>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Start together, so that first uses meet.
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      for (int pass = 0; pass < kPasses; ++pass) {
        for (std::size_t k = 0; k < kAllPages.size(); ++k) {
          const std::size_t position = (t + k) % kAllPages.size();
          seen[t].push_back(run_pages(*doc, {position}).log);
          EXPECT_EQ(seen[t].back(), expected[position]) << "thread " << t << " page " << position;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const FontProductCache::Stats stats = doc->font_products().stats();
  EXPECT_EQ(stats.builds[static_cast<std::size_t>(Kind::ToUnicode)], 2u);
  EXPECT_EQ(stats.builds[static_cast<std::size_t>(Kind::TrueTypeCMap)], 1u);
  EXPECT_EQ(stats.builds[static_cast<std::size_t>(Kind::EmbeddedCMap)], 1u);
  EXPECT_EQ(stats.builds[static_cast<std::size_t>(Kind::Font)], 5u + 2u * kThreads * kPasses);
}

// Real documents: the project's own LibreOffice and pdfTeX files, and the Korean and Japanese
// manuals of the TeX Live documentation where installed (their CID fonts with ToUnicode maps).
TEST(FontCacheTest, RealDocumentsGiveTheSameCallsWithAndWithoutCaching) {
  namespace fs = std::filesystem;
  const fs::path data = fs::path(KORDUNE_SOURCE_DIR) / "tests/data/fonts";
  const fs::path files[] = {
      data / "libreoffice_truetype.pdf",
      data / "pdftex_type1.pdf",
      "/usr/share/doc/texlive-doc/luatex/luatexko/luatexko-doc.pdf",
      "/usr/share/doc/texlive-doc/support/cluttex/doc/cluttex-ja.pdf",
  };
  int compared = 0;
  for (const fs::path& file : files) {
    if (!fs::exists(file)) continue;
    auto run = [&](bool caching) {
      const std::size_t capacity = PDFDocument::cache_capacity_for(caching);
      auto doc = PDFDocument::open_path(file.string(), "", capacity);
      EXPECT_TRUE(doc.has_value()) << file;
      std::vector<std::size_t> order((*doc)->page_count());
      for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
      return run_pages(**doc, order);
    };
    const FontLogDevice off = run(false);
    EXPECT_FALSE(off.text.empty()) << file;
    EXPECT_EQ(run(true).log, off.log) << file;
    ++compared;
  }
  EXPECT_GE(compared, 2);
}

}  // namespace
}  // namespace kordune
