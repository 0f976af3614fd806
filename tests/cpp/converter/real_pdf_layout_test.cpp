// Real documents through the page aggregator with the default layout analysis:
// - per page, the characters of the LTPage, as a multiset of non-space characters, equal the
//   text the interpreter shows on that page (every string decoded through its font, invisible
//   text left out);
// - the x0 of each word poppler's `pdftotext -bbox` reports (from the top-left corner of the
//   crop box) equals, within 0.5 pt, the x0 of our first character of the same word, for at
//   least 99% of the words matched by their text in order. What remains are words whose order
//   within a line differs between the two readings, glyphs drawn rotated (whose boxes poppler
//   measures its own way) and text drawn several times over (shadows), which poppler merges.
//
// The documents: pdfTeX output installed by Debian documentation packages and the LibreOffice
// and pdfTeX fixtures of tests/data/fonts. Files that are not installed are left out; without
// pdftotext the poppler comparison is skipped.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "converter/layout_page_support.h"
#include "core/font/pdf_cid_font.h"
#include "core/utils/text.h"
#include "support/reference_tools.h"

namespace kordune {
namespace {

namespace fs = std::filesystem;
using converter_test::for_each_char;
using testing::code_points;
using testing::command_output;
using testing::expand_ligatures;
using testing::have_tool;

bool is_space(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || (c >= 0x2000 && c <= 0x200B) ||
         c == 0x3000 || c == 0x85;
}

// The interpreter-level text: every shown string decoded through its font as the layout device
// names codes ("(cid:N)" for a code without text, the byte itself without a font), leaving out
// the invisible rendering modes.
class ShownTextDevice : public PDFDevice {
 public:
  void render_string(PDFTextState& ts, std::span<const PDFTextSeqItem> seq, const PDFColorSpace&,
                     const PDFGraphicState&) {
    if ((ts.render & ~4) == 3) return;
    for (const PDFTextSeqItem& item : seq) {
      const std::string* codes = item.bytes_if();
      if (codes == nullptr) continue;
      if (!ts.font) {
        for (char byte : *codes) {
          const auto b = static_cast<unsigned char>(byte);
          text += b >= 32 && b <= 126 ? std::string(1, byte) : fmt::format("(cid:{})", b);
        }
        continue;
      }
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(codes->data());
      for (std::uint32_t cid : ts.font->decode({bytes, codes->size()})) {
        text += ts.font->to_unichr(cid).value_or(fmt::format("(cid:{})", cid));
      }
    }
  }
  std::string text;
};

std::map<char32_t, int> counts_without_space(std::string_view text) {
  std::map<char32_t, int> counts;
  for (char32_t c : code_points(text)) {
    if (!is_space(c)) ++counts[c];
  }
  return counts;
}

struct PopplerWord {
  double x0 = 0.0;
  double top = 0.0;
  double bottom = 0.0;
  std::u32string text;
};

std::string unescape_xml(std::string text) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"},
      {"&amp;", "&"}};
  for (const auto& [entity, plain] : kEntities) {
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;) {
      text.replace(at, std::string_view(entity).size(), plain);
    }
  }
  return text;
}

// Page by page, the words of `pdftotext -bbox`.
std::vector<std::vector<PopplerWord>> poppler_words(const fs::path& path) {
  const std::string xml = command_output(fmt::format("pdftotext -q -bbox '{}' -", path.string()));
  std::vector<std::vector<PopplerWord>> pages;
  static const std::regex kWord(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="[-0-9.]+" yMax="([-0-9.]+)">)re"
      R"re(([^<]*)</word>)re");
  std::size_t start = 0;
  while (true) {
    const std::size_t page_at = xml.find("<page ", start);
    if (page_at == std::string::npos) break;
    std::size_t page_end = xml.find("</page>", page_at);
    if (page_end == std::string::npos) page_end = xml.size();
    std::vector<PopplerWord> words;
    const std::string body = xml.substr(page_at, page_end - page_at);
    for (auto it = std::sregex_iterator(body.begin(), body.end(), kWord);
         it != std::sregex_iterator(); ++it) {
      words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]),
                       expand_ligatures(code_points(unescape_xml((*it)[4])))});
    }
    pages.push_back(std::move(words));
    start = page_end;
  }
  return pages;
}

// One non-space code point of our page, with the x0 of the character it comes from.
struct StreamChar {
  char32_t c;
  double x0;
  double y_mid;  // the vertical centre of its box
};

struct WordStats {
  std::size_t words = 0;      // poppler's words
  std::size_t matched = 0;    // found in our characters by text
  std::size_t agreeing = 0;   // matched, with x0 within 0.5 pt
  std::vector<std::string> misses;
};

std::string utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

// Matches every poppler word, in poppler's order, to the first unused run of our characters
// (in our reading order) that spells it on the same line: the first character's vertical centre
// lies within the word's top and bottom. Within a line both orders run left to right, so
// repeated words on one line pair up in order; the line keeps repeated phrases on different
// lines apart.
void compare_words(const std::vector<StreamChar>& ours, const std::vector<PopplerWord>& words,
                   double x_offset, double y_flip, std::size_t page, WordStats& stats) {
  std::u32string text;
  for (const StreamChar& c : ours) text.push_back(c.c);
  std::vector<bool> used(ours.size(), false);
  for (const PopplerWord& word : words) {
    std::u32string w;
    for (char32_t c : word.text) {
      if (!is_space(c)) w.push_back(c);
    }
    if (w.empty()) continue;
    ++stats.words;
    std::optional<std::size_t> found;
    for (std::size_t at = text.find(w); !found && at != std::u32string::npos;
         at = text.find(w, at + 1)) {
      const double y = y_flip - ours[at].y_mid;
      if (y < word.top - 1.0 || y > word.bottom + 1.0) continue;
      bool free = true;
      for (std::size_t k = 0; k < w.size() && free; ++k) free = !used[at + k];
      if (free) found = at;
    }
    if (!found) {
      stats.misses.push_back(fmt::format("page {} \"{}\": not found", page + 1, utf8(w)));
      continue;
    }
    for (std::size_t k = 0; k < w.size(); ++k) used[*found + k] = true;
    ++stats.matched;
    const double x0 = ours[*found].x0 - x_offset;
    if (std::abs(x0 - word.x0) <= 0.5) {
      ++stats.agreeing;
    } else {
      stats.misses.push_back(
          fmt::format("page {} \"{}\": x0 {:.3f}, poppler {:.3f}", page + 1, utf8(w), x0, word.x0));
    }
  }
}

struct DocumentResult {
  std::size_t pages = 0;
  std::size_t chars = 0;
  WordStats words;
};

DocumentResult check_document(const fs::path& path, bool with_poppler) {
  SCOPED_TRACE(path.string());
  DocumentResult result;
  auto doc = PDFDocument::open_path(path.string(), "", PDFDocument::kCachingOnCapacity);
  EXPECT_TRUE(doc.has_value());
  if (!doc) return result;
  const auto reference = with_poppler ? poppler_words(path)
                                      : std::vector<std::vector<PopplerWord>>();
  PageArena arena;
  PageIterator pages = PDFPage::create_pages(**doc);
  std::size_t index = 0;
  while (auto page = pages.next()) {
    EXPECT_TRUE(page->has_value()) << "page " << index;
    if (!page->has_value()) break;
    const PDFPage& p = **page;

    PDFResourceManager text_manager(true);
    ShownTextDevice shown;
    PDFPageInterpreter<ShownTextDevice>(text_manager, shown).process_page(p, doc->get());

    arena.reset();
    PDFResourceManager manager(true);
    PDFPageAggregator device(LAParams{}, static_cast<std::int32_t>(index + 1), arena.context());
    PDFPageInterpreter<PDFPageAggregator>(manager, device).process_page(p, doc->get());
    auto ltpage = device.get_result();
    EXPECT_TRUE(ltpage.has_value()) << "page " << index;
    if (!ltpage) break;

    std::string text;
    std::vector<StreamChar> stream;
    for_each_char((*ltpage)->container, [&](const LTChar& c) {
      text += c.text;
      for (char32_t cp : expand_ligatures(code_points(c.text))) {
        if (!is_space(cp)) stream.push_back({cp, c.x0(), (c.y0() + c.y1()) / 2});
      }
    });
    const auto got = counts_without_space(text);
    EXPECT_EQ(got, counts_without_space(shown.text)) << "page " << index;
    for (const auto& [c, n] : got) result.chars += n;

    if (index < reference.size() && p.rotate % 360 == 0) {
      // Ours count from the media box's lower-left corner, poppler's from the crop box's top-left.
      const Rect media = p.mediabox.value_or(Rect{0, 0, 612, 792});
      const Rect crop = p.cropbox.value_or(media);
      const double x_offset = std::min(crop.x0, crop.x1) - std::min(media.x0, media.x1);
      const double y_flip = std::max(crop.y0, crop.y1) - std::min(media.y0, media.y1);
      compare_words(stream, reference[index], x_offset, y_flip, index, result.words);
    }
    ++index;
  }
  result.pages = index;
  return result;
}

std::vector<fs::path> documents() {
  std::vector<fs::path> files;
  for (const char* path : {
           "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
           "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
           "/usr/share/doc/camlidl/camlidl-1.04.doc.pdf",
           "/usr/share/doc/asymptote/asy-latex.pdf",
           "/usr/share/doc/asymptote/asymptote.pdf",
           "/usr/share/doc/asymptote/CAD.pdf",
       }) {
    if (fs::exists(path)) files.emplace_back(path);
  }
  const fs::path fonts = fs::path(KORDUNE_SOURCE_DIR) / "tests/data/fonts";
  files.push_back(fonts / "libreoffice_truetype.pdf");
  files.push_back(fonts / "pdftex_type1.pdf");
  return files;
}

TEST(RealPdfLayoutTest, CharactersMatchTheShownTextAndWordsStartWherePopplerSays) {
  const bool with_poppler = have_tool("pdftotext");
  WordStats total;
  for (const fs::path& file : documents()) {
    const DocumentResult r = check_document(file, with_poppler);
    std::printf("  %s: %zu pages, %zu characters; %zu words, %zu matched, %zu within 0.5 pt\n",
                file.filename().c_str(), r.pages, r.chars, r.words.words, r.words.matched,
                r.words.agreeing);
    for (std::size_t i = 0; i < r.words.misses.size() && i < 5; ++i) {
      std::printf("    %s\n", r.words.misses[i].c_str());
    }
    total.words += r.words.words;
    total.matched += r.words.matched;
    total.agreeing += r.words.agreeing;
  }
  if (!with_poppler) GTEST_SKIP() << "pdftotext is not installed";
  ASSERT_GT(total.words, 0u);
  const double found = static_cast<double>(total.matched) / static_cast<double>(total.words);
  const double share = static_cast<double>(total.agreeing) / static_cast<double>(total.matched);
  std::printf("  all: %zu words, %zu matched (%.4f), %zu of them within 0.5 pt (%.4f)\n",
              total.words, total.matched, found, total.agreeing, share);
  // Words poppler spells differently cannot be matched: nearly all are glyphs of fonts without
  // Unicode data whose text poppler takes from the font program's built-in encoding (the dot
  // leaders of tables of contents and indexes); see the font layer.
  EXPECT_GE(found, 0.5);
  EXPECT_GE(share, 0.99);
}

}  // namespace
}  // namespace kordune
