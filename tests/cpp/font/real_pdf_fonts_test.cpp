// Fonts built from the font dictionaries of real producer output (see tests/data/fonts):
// each page's strings, decoded through the fonts, give the document's text.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "core/document/pdf_document.h"
#include "core/document/pdf_page.h"
#include "core/font/font_encoding.h"
#include "core/font/pdf_cid_font.h"
#include "core/parser/ps_base_parser.h"

namespace kordune {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeps one sample PDF open, so that fonts built from it in separate calls share the document's
// encoding cache. The methods need the constructor to have opened the file.
class DocumentFonts {
 public:
  explicit DocumentFonts(const std::string& file) {
    auto doc = PDFDocument::open_path(std::string(KORDUNE_SOURCE_DIR) + "/tests/data/fonts/" + file,
                                      "", PDFDocument::kCachingOnCapacity);
    EXPECT_TRUE(doc.has_value()) << file;
    if (doc) doc_ = *doc;
  }

  const PDFDocument& doc() const { return *doc_; }

  std::optional<PDFObject> resolved(const PDFObject* value) const {
    if (value == nullptr) return std::nullopt;
    auto object = doc_->resolve(*value);
    if (!object) return std::nullopt;
    return std::move(*object);
  }

  // A missing value, a value that is no stream and a stream that fails to decode all give empty
  // bytes, so the problem shows up as missing text in the comparison.
  Bytes stream_bytes(const PDFObject* value) const {
    auto object = resolved(value);
    if (!object || !object->stream_if()) return {};
    return doc_->decode_stream(*object->stream_if()).value_or(Bytes{});
  }

  // Builds the font as the page interpreter's resource loading does: entries resolved, the
  // Type0 descendant merged, an indirect Encoding's map taken from the document's cache.
  std::shared_ptr<PDFCIDFont> load_font(const PDFObject& ref, const std::string& name) const {
    auto object = resolved(&ref);
    if (!object || !object->dict_if()) return nullptr;
    Dict spec = *object->dict_if();
    // Read before the merge below, which replaces spec with the descendant's dictionary and so
    // loses the Type0 Subtype.
    const bool is_type0 = spec.get("Subtype") && spec.get("Subtype")->is_name("Type0");
    if (is_type0) {
      auto descendants = resolved(spec.get("DescendantFonts"));
      if (descendants && descendants->array_if() && !descendants->array_if()->empty()) {
        auto descendant = resolved(&descendants->array_if()->front());
        Dict merged = *descendant->dict_if();
        // A Type0 font keeps these two entries on its own dictionary, not on the descendant. They
        // are copied before spec is replaced, or the strings could not be split into codes and
        // turned into text.
        for (const char* key : {"ToUnicode", "Encoding"}) {
          if (const PDFObject* value = spec.get(key)) merged.set(key, *value);
        }
        spec = std::move(merged);
      }
    }
    Bytes tounicode = stream_bytes(spec.get("ToUnicode"));
    PDFCIDFont::Cid2UnicodeHandle shared_encoding;
    // Only an indirect Encoding has an object number to key the cache with; a direct one stays in
    // spec and the shared handle stays at its default.
    if (const PDFObject* encoding = spec.get("Encoding"); encoding && encoding->ref_if()) {
      if (auto value = resolved(encoding)) {
        shared_encoding = doc_->get_or_build_font_encoding(encoding->ref_if()->objid, *value,
                                                           build_font_encoding);
        // The pointer encoding leads into spec, so the object number has to be read above, before
        // this line overwrites the reference with its value.
        spec.set("Encoding", std::move(*value));
      }
    }
    for (const char* key : {"Widths", "W", "FontDescriptor"}) {
      if (auto value = resolved(spec.get(key))) spec.set(key, std::move(*value));
    }
    Bytes ttf;
    // Depends on the loop above: a FontDescriptor that is still a reference has no dict_if().
    if (const PDFObject* descriptor = spec.get("FontDescriptor");
        descriptor && descriptor->dict_if()) {
      ttf = stream_bytes(descriptor->dict_if()->get("FontFile2"));
    }
    return std::make_shared<PDFCIDFont>(PDFCIDFont::new_with_ttf_and_cid2unicode(
        spec, tounicode, ttf, is_type0, name, shared_encoding));
  }

  // The fonts of the first page, by resource name.
  std::map<std::string, std::shared_ptr<PDFCIDFont>> page_fonts(const PDFPage& page) const {
    std::map<std::string, std::shared_ptr<PDFCIDFont>> fonts;
    auto font_dict = resolved(page.resources.get("Font"));
    if (!font_dict || !font_dict->dict_if()) return fonts;
    for (const auto& [name, ref] : *font_dict->dict_if()) fonts[name] = load_font(ref, name);
    return fonts;
  }

  // The text of every string the page shows, in content order, and the fonts it used.
  std::string page_text(std::size_t index,
                        std::map<std::string, std::shared_ptr<PDFCIDFont>>* used = nullptr) const {
    auto page = doc_->get_page_cached(index);
    EXPECT_TRUE(page.has_value());
    if (!page) return {};
    auto fonts = page_fonts(**page);
    // The copy shares the font objects and holds all fonts in the page's resources, used or not.
    // Made before the loop, it stays free of null entries that unknown Tf names add to fonts.
    if (used) *used = fonts;
    Bytes content = stream_bytes((*page)->attrs.get("Contents"));
    PSBaseParser parser{std::span<const std::uint8_t>(content)};
    std::string text;
    std::shared_ptr<PDFCIDFont> font;
    std::vector<PSToken> operands;
    // Splits a string into character codes with the current font and appends the text of each.
    // Strings before the first Tf are dropped, and a code without text gives "?", so a gap shows
    // in the result.
    auto show = [&](const std::string& bytes) {
      if (!font) return;
      auto span = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      for (std::uint32_t cid : font->decode(span)) text += font->to_unichr(cid).value_or("?");
    };
    while (true) {
      auto token = parser.next_token();
      if (!token || !token->has_value()) break;
      const PSToken& t = (*token)->token;
      const Keyword* keyword = t.keyword_if();
      // Array brackets arrive as keywords but are kept as operands. Treated as operators they
      // would reach the clear() below: in [(Fi) 20 (ne)] TJ the closing bracket would wipe both
      // strings before TJ is seen.
      if (keyword == nullptr || keyword->is(KeywordId::ArrayStart) ||
          keyword->is(KeywordId::ArrayEnd)) {
        operands.push_back(t);
        continue;
      }
      if (keyword->is(KeywordId::Tf) && operands.size() >= 2 &&
          operands[operands.size() - 2].literal_if()) {
        font = fonts[*operands[operands.size() - 2].literal_if()];
      } else if (keyword->is(KeywordId::Tj) || keyword->is(KeywordId::Quote) ||
                 keyword->is(KeywordId::DoubleQuote) || keyword->is(KeywordId::TJ)) {
        // Only strings count. The numbers between them in a TJ array, and the two spacing numbers
        // before a double quote operator, add no text, not even a space.
        for (const PSToken& operand : operands) {
          if (operand.string_if()) show(*operand.string_if());
        }
      }
      operands.clear();
    }
    return text;
  }

 private:
  PDFDocument::Ptr doc_;
};

TEST(RealPdfFontsTest, PdfTexType1WithDifferences) {
  DocumentFonts doc("pdftex_type1.pdf");
  std::map<std::string, std::shared_ptr<PDFCIDFont>> fonts;
  EXPECT_EQ(doc.page_text(0, &fonts),
            "Fineo\uFB03ce\u201Cquotes\u201D\u2014na\u00EFvecaf\u00E9,5%o\uFB00.");
  ASSERT_EQ(fonts.size(), 1u);
  const PDFCIDFont& font = *fonts.begin()->second;
  EXPECT_EQ(font.fontname(), "HNCARY+LMRoman10-Regular");
  EXPECT_EQ(font.unicode_map(), nullptr);
  // Widths and descent as the file gives them.
  EXPECT_DOUBLE_EQ(font.char_width('F'), 0.6528);
  EXPECT_DOUBLE_EQ(font.char_width(0x1E), 0.8333);
  EXPECT_DOUBLE_EQ(font.char_width(0x0F), 1.0);  // below FirstChar: default width
  EXPECT_DOUBLE_EQ(font.get_descent(), -0.194);
  // The indirect Encoding's map is shared with the document's cache.
  auto font_dict = doc.resolved(doc.doc().get_page_cached(0).value()->resources.get("Font"));
  auto spec = doc.resolved(&font_dict->dict_if()->begin()->second);
  const PDFObject* encoding = spec->dict_if()->get("Encoding");
  ASSERT_TRUE(encoding && encoding->ref_if());
  // The empty PDFObject gives the builder nothing to work from, so getting the font's own map back
  // shows that the entry stored while page_text loaded the font is found by object number.
  EXPECT_EQ(doc.doc().get_or_build_font_encoding(encoding->ref_if()->objid, PDFObject(),
                                                 build_font_encoding),
            font.cid2unicode());
}

TEST(RealPdfFontsTest, LibreOfficeTrueTypeWithToUnicode) {
  DocumentFonts doc("libreoffice_truetype.pdf");
  std::map<std::string, std::shared_ptr<PDFCIDFont>> fonts;
  // Strings are joined with nothing between them, so "off." runs straight into the Greek word.
  EXPECT_EQ(doc.page_text(0, &fonts),
            "Stra\u00DFe caf\u00E9 \u2013 \u201Cquotes\u201D 5% off."
            "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC \u0416\u0443\u043A \u2211  "
            "\uFB01ne\U0001D538");
  ASSERT_EQ(fonts.size(), 2u);
  for (const auto& [name, font] : fonts) {
    ASSERT_NE(font, nullptr) << name;
    EXPECT_FALSE(font->is_vertical());
    ASSERT_NE(font->unicode_map(), nullptr) << name;
    // Each embedded subset has its own six-letter prefix; the loop goes by resource name, so
    // either prefix is accepted for both fonts.
    EXPECT_TRUE(font->fontname()->starts_with("BAAAAA+") ||
                font->fontname()->starts_with("CAAAAA+"));
  }
}

}  // namespace
}  // namespace kordune
