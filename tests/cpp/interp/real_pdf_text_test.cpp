// Real documents run through the interpreter with a device that decodes every shown string
// through its font: per page, the characters shown agree with what poppler's pdftotext -raw
// extracts from the same page, compared as multisets of non-space characters.
//
// The documents: pdfTeX output installed by Debian documentation packages, LibreOffice output
// with embedded TrueType fonts (tests/data/fonts), and qpdf overlays and underlays of them,
// which turn whole pages into form XObjects. Files that are not installed are left out; without
// pdftotext or qpdf the test is skipped.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/document/page_tree.h"
#include "core/document/pdf_document.h"
#include "core/document/pdf_page.h"
#include "core/font/pdf_cid_font.h"
#include "core/interp/page_interpreter.h"
#include "core/interp/resource_manager.h"
#include "support/reference_tools.h"

namespace kordune {
namespace {

namespace fs = std::filesystem;
using testing::code_points;
using testing::command_output;
using testing::expand_ligatures;
using testing::have_tool;

// The worst share of characters that may differ on a page, relative to pdftotext's count.
constexpr double kTolerance = 0.02;

// The base font names of the document's simple fonts that have neither a ToUnicode map nor an
// Encoding entry. Their text comes from the built-in encoding of the embedded font program,
// which poppler reads and the font layer, by design, does not (it assumes the standard
// encoding), so pages showing text in them cannot be compared.
std::set<std::string> builtin_encoding_fonts(const PDFDocument& doc) {
  std::set<std::string> names;
  for (std::uint32_t objid : doc.get_objids()) {
    auto object = doc.getobj_shared(objid);
    const Dict* dict = object ? (*object)->dict_if() : nullptr;
    if (dict == nullptr || !dict->get("Type") || !dict->get("Type")->is_name("Font")) continue;
    const PDFObject* subtype = dict->get("Subtype");
    if (subtype && subtype->is_name("Type0")) continue;
    if (dict->contains("ToUnicode") || dict->contains("Encoding")) continue;
    if (const PDFObject* base = dict->get("BaseFont"); base && base->name_if()) {
      names.insert(*base->name_if());
    }
  }
  return names;
}

// Appends the text of every shown string, decoded through the text state's font, and notes
// whether a font with a built-in encoding showed any.
class TextDevice : public PDFDevice {
 public:
  explicit TextDevice(const std::set<std::string>& builtin) : builtin_(builtin) {}

  void render_string(PDFTextState& ts, std::span<const PDFTextSeqItem> seq, const PDFColorSpace&,
                     const PDFGraphicState&) {
    if (!ts.font) return;
    if (ts.font->basefont() && builtin_.count(*ts.font->basefont())) uses_builtin_encoding = true;
    for (const PDFTextSeqItem& item : seq) {
      const std::string* codes = item.bytes_if();
      if (codes == nullptr) continue;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(codes->data());
      for (std::uint32_t cid : ts.font->decode({bytes, codes->size()})) {
        text += ts.font->to_unichr(cid).value_or("\xEF\xBF\xBD");  // U+FFFD
      }
    }
  }
  std::string text;
  bool uses_builtin_encoding = false;

 private:
  const std::set<std::string>& builtin_;
};

// Code points of UTF-8 text, white space left out, ligatures spelled out (as pdftotext writes
// them), unmapped glyphs counted as U+FFFD.
std::map<char32_t, int> char_counts(const std::string& text) {
  std::map<char32_t, int> counts;
  for (char32_t cp : expand_ligatures(code_points(text))) {
    if (cp == 0x20 || cp == 0xA0 || cp == 0x200B || cp == '\n' || cp == '\r' || cp == '\t' ||
        cp == '\f') {
      continue;
    }
    // A glyph without Unicode: poppler writes its code as a control character, the device
    // U+FFFD.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) cp = 0xFFFD;
    ++counts[cp];
  }
  return counts;
}

// Characters in one multiset and not the other, over the size of `expected`.
double difference_ratio(const std::map<char32_t, int>& got, const std::map<char32_t, int>& expected,
                        std::size_t& expected_total) {
  std::size_t diff = 0;
  expected_total = 0;
  std::map<char32_t, int> all = expected;
  for (const auto& [c, n] : got) all.try_emplace(c, 0);
  for (const auto& [c, n] : all) {
    const int g = got.count(c) ? got.at(c) : 0;
    const int e = expected.count(c) ? expected.at(c) : 0;
    diff += static_cast<std::size_t>(std::abs(g - e));
    expected_total += static_cast<std::size_t>(e);
  }
  if (expected_total == 0) return diff == 0 ? 0.0 : 1.0;
  return static_cast<double>(diff) / static_cast<double>(expected_total);
}

struct PageResult {
  std::size_t page;
  // Left out of the comparison: the page shows text in a font with a built-in encoding.
  bool skipped;
  double ratio;
  std::size_t chars;
  std::string differences;
};

// The characters whose counts differ, as "c:got/expected", for failure messages.
std::string describe_differences(const std::map<char32_t, int>& got,
                                 const std::map<char32_t, int>& expected) {
  std::string out;
  std::map<char32_t, int> all = expected;
  for (const auto& [c, n] : got) all.try_emplace(c, 0);
  for (const auto& [c, n] : all) {
    const int g = got.count(c) ? got.at(c) : 0;
    const int e = expected.count(c) ? expected.at(c) : 0;
    if (g != e) out += fmt::format(" U+{:04X}:{}/{}", static_cast<std::uint32_t>(c), g, e);
  }
  return out;
}

// Every page of `path` against pdftotext -raw.
std::vector<PageResult> compare_document(const fs::path& path) {
  std::vector<PageResult> results;
  auto doc = PDFDocument::open_path(path.string(), "", PDFDocument::kCachingOnCapacity);
  EXPECT_TRUE(doc.has_value()) << path;
  if (!doc) return results;
  const std::string reference = command_output(fmt::format("pdftotext -q -raw '{}' -", path.string()));
  std::vector<std::string> reference_pages;
  std::size_t start = 0;
  for (std::size_t ff; (ff = reference.find('\f', start)) != std::string::npos; start = ff + 1) {
    reference_pages.push_back(reference.substr(start, ff - start));
  }
  const std::set<std::string> builtin = builtin_encoding_fonts(**doc);
  PageIterator pages = PDFPage::create_pages(**doc);
  std::size_t index = 0;
  while (auto page = pages.next()) {
    EXPECT_TRUE(page->has_value()) << path << " page " << index;
    if (!page->has_value()) break;
    PDFResourceManager manager(true);
    TextDevice device(builtin);
    PDFPageInterpreter<TextDevice> interp(manager, device);
    interp.process_page(**page, doc->get());
    const std::string expected = index < reference_pages.size() ? reference_pages[index] : "";
    std::size_t total = 0;
    const auto got = char_counts(device.text);
    const auto want = char_counts(expected);
    const double ratio = difference_ratio(got, want, total);
    results.push_back(
        {index, device.uses_builtin_encoding, ratio, total, describe_differences(got, want)});
    ++index;
  }
  EXPECT_EQ(index, reference_pages.size()) << path;
  return results;
}

class RealPdfTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  }
};

void expect_within_tolerance(const fs::path& path) {
  SCOPED_TRACE(path.string());
  double worst = 0.0;
  std::size_t chars = 0;
  std::size_t compared = 0;
  std::size_t skipped = 0;
  for (const PageResult& r : compare_document(path)) {
    if (r.skipped) {
      ++skipped;
      continue;
    }
    ++compared;
    EXPECT_LE(r.ratio, kTolerance) << "page " << r.page << " of " << r.chars
                                   << " characters; counts shown/expected:" << r.differences;
    worst = std::max(worst, r.ratio);
    chars += r.chars;
  }
  EXPECT_GT(compared, 0u);
  std::printf(
      "  %s: %zu pages compared (%zu characters), worst page differs by %.4f; %zu pages "
      "with built-in encodings left out\n",
      path.filename().c_str(), compared, chars, worst, skipped);
}

std::vector<fs::path> pdftex_documents() {
  std::vector<fs::path> files;
  for (const char* path : {
           "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
           "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
           "/usr/share/doc/asymptote/asy-latex.pdf",
           "/usr/share/doc/asymptote/asymptote.pdf",
           "/usr/share/doc/asymptote/CAD.pdf",
       }) {
    if (fs::exists(path)) files.emplace_back(path);
  }
  return files;
}

const fs::path kFontData = fs::path(KORDUNE_SOURCE_DIR) / "tests/data/fonts";

TEST_F(RealPdfTextTest, PdfTexDocumentationShowsTheTextPdftotextFinds) {
  const std::vector<fs::path> files = pdftex_documents();
  if (files.empty()) GTEST_SKIP() << "no documentation PDFs installed";
  for (const fs::path& file : files) expect_within_tolerance(file);
  expect_within_tolerance(kFontData / "pdftex_type1.pdf");
}

TEST_F(RealPdfTextTest, LibreOfficeTrueTypeShowsTheTextPdftotextFinds) {
  expect_within_tolerance(kFontData / "libreoffice_truetype.pdf");
}

TEST_F(RealPdfTextTest, QpdfOverlaysRunTheirPagesAsForms) {
  if (!have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const std::vector<fs::path> files = pdftex_documents();
  if (files.empty()) GTEST_SKIP() << "no documentation PDFs installed";
  const fs::path dir = fs::temp_directory_path() / fmt::format("kordune-overlay-{}", getpid());
  fs::create_directories(dir);
  const fs::path base = files.front();
  const fs::path overlay = kFontData / "libreoffice_truetype.pdf";
  struct Variant {
    const char* name;
    std::string args;
  };
  const Variant variants[] = {
      {"overlay.pdf", fmt::format("--overlay '{}' --to=1-3 --", overlay.string())},
      {"underlay.pdf", fmt::format("--underlay '{}' --from=1 --repeat=1 --", base.string())},
  };
  for (const Variant& v : variants) {
    const fs::path out = dir / v.name;
    const fs::path input = std::string(v.name) == "underlay.pdf" ? overlay : base;
    command_output(fmt::format("qpdf '{}' {} '{}' 2>&1", input.string(), v.args, out.string()));
    ASSERT_TRUE(fs::exists(out)) << v.name;
    expect_within_tolerance(out);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kordune
