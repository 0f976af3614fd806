// Time per page of interpreting font-heavy documents with a device that decodes every shown
// string through its font (the text road without layout), each run opening the document afresh
// so that its caches start cold, with caching on and off.
//
// The documents: a generated one (120 pages, one embedded TrueType font per DejaVu file of
// fonts-dejavu-core, each a Type0 font with a ToUnicode map, eight lines per page in eight
// fonts), the same without ToUnicode maps (the text then comes from each font's own cmap
// table), and, when installed, the LuaTeX manual, the Korean and Japanese manuals of luatexko
// and cluttex, and the emoji package's manual from the TeX Live documentation.
//
// items_per_second counts pages. The other counters give, per kind, how many font products were
// built in one pass over the document (built_*), beside the number of font dictionaries and of
// distinct ToUnicode and FontFile2 streams: with caching on, each stream is inflated and parsed
// at most once per document.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/document/font_product_cache.h"
#include "core/document/page_tree.h"
#include "core/document/pdf_document.h"
#include "core/font/pdf_cid_font.h"
#include "core/font/truetype_font.h"
#include "core/interp/page_interpreter.h"
#include "core/interp/resource_manager.h"

namespace {

namespace fs = std::filesystem;
using kordune::PDFPage;

// The page loop and the /Count entry of the page tree both use this number, so the tree declares
// as many pages as it lists in /Kids.
constexpr int kGeneratedPages = 120;
// The fonts on a page are distinct only when at least this many were embedded; with fewer, the
// modulo in generated_document comes back to the same font within one page.
constexpr int kLinesPerPage = 8;
constexpr const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu";

std::string deflate(std::string_view data) {
  // compressBound gives the worst-case length. compress2 reads size as the room available and
  // overwrites it with the length it produced, which the resize below then uses to cut off the
  // unused tail.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 6);
  out.resize(size);
  return out;
}

// Numbered objects written in order, with a classic cross-reference table.
class PdfWriter {
 public:
  // Hands out numbers from 1 upwards before a body exists, so that objects can refer to each other
  // in either direction. Each number reserved needs a body before build, because the position in
  // bodies_ is what ties a body to its cross-reference entry.
  int reserve() { return static_cast<int>(++count_); }
  void object(int num, std::string_view body) {
    // Bodies may arrive in any order. Taking the larger size keeps a low number filled late, such
    // as the page tree (object 2) written after all pages, from cutting off the bodies already
    // stored.
    bodies_.resize(std::max<std::size_t>(bodies_.size(), static_cast<std::size_t>(num)));
    bodies_[num - 1] = fmt::format("{} 0 obj\n{}\nendobj\n", num, body);
  }
  // /Length counts the data alone; the newline before endstream is not part of it. Data that is
  // already compressed needs its /Filter named in entries.
  void stream(int num, std::string_view entries, std::string_view data) {
    object(num,
           fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", entries, data.size(), data));
  }
  // Offsets are taken while the bodies are joined, so they are exact byte positions from the start
  // of the file, header included. root is the number of the catalog object.
  std::string build(int root) const {
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (const std::string& body : bodies_) {
      offsets.push_back(out.size());
      out += body;
    }
    const std::size_t xref = out.size();
    // The extra one is object 0, the head of the free list. Entries must be exactly 20 bytes, as
    // readers may seek to them by number: 10 digits, a space, 5 digits, a space, the letter, then
    // a space and a newline. Dropping the trailing space would break that.
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", bodies_.size() + 1);
    for (std::size_t offset : offsets) out += fmt::format("{:010} 00000 n \n", offset);
    out += fmt::format("trailer\n<< /Size {} /Root {} 0 R >>\nstartxref\n{}\n%%EOF\n",
                       bodies_.size() + 1, root, xref);
    return out;
  }

 private:
  std::size_t count_ = 0;
  std::vector<std::string> bodies_;
};

// Gives an empty string when the file cannot be opened, the same value that marks a document as
// unavailable.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct EmbeddedFont {
  // Stays 0 when the font could not be embedded; reserve never hands out 0, so callers can test
  // for it.
  int object = 0;
  std::map<char, std::uint32_t> glyphs;  // printable ASCII to glyph index
};

// A Type0 font over an embedded TrueType program, its text given by glyph index (Identity-H).
EmbeddedFont embed_font(PdfWriter& w, const fs::path& file, int index, bool with_tounicode) {
  const std::string ttf = read_file(file);
  EmbeddedFont font;
  auto map = kordune::create_unicode_map_from_ttf(
      {reinterpret_cast<const std::uint8_t*>(ttf.data()), ttf.size()});
  // Leaving before the first reserve matters: a number taken for a font that is then dropped would
  // have no body in the file.
  if (!map) return font;
  for (const auto& [gid, text] : map->cid2unichr()) {
    // Keeps glyphs whose text is one character from 0x20 to 0x7E. Ligatures and other longer texts
    // fall out here.
    if (text.size() == 1 && text[0] >= 0x20 && text[0] < 0x7F) {
      auto [it, inserted] = font.glyphs.try_emplace(text[0], gid);
      // Several glyphs may stand for one character. Taking the lowest index makes the choice
      // independent of the order in which the map is walked.
      if (!inserted) it->second = std::min(it->second, gid);
    }
  }
  const int type0 = w.reserve(), cidfont = w.reserve(), descriptor = w.reserve(),
            program = w.reserve();
  std::string widths;
  std::string bfchar;
  int entries = 0;
  for (const auto& [c, gid] : font.glyphs) {
    // The widths are made up from the character code, not read from the font, and run from 500 to
    // 740. For 'A' (65), 65 % 7 is 2, which gives 580.
    widths += fmt::format("{} [{}] ", gid, 500 + (c % 7) * 40);
    // Under Identity-H the two-byte code in the text is the glyph index itself, so that index is
    // the source side of the mapping and the character the target.
    bfchar += fmt::format("<{:04X}> <{:04X}>\n", gid, static_cast<int>(c));
    if (++entries % 100 == 0) bfchar += "endbfchar\n100 beginbfchar\n";
  }
  // Left empty without a ToUnicode map: the font dictionary then has no such key and no object
  // number is spent on it.
  std::string tounicode_entry;
  if (with_tounicode) {
    const int tounicode = w.reserve();
    const std::string cmap = fmt::format(
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n"
        "<0000> <FFFF>\nendcodespacerange\n100 beginbfchar\n{}endbfchar\nendcmap\n"
        "CMapName currentdict /CMap defineresource pop\nend\nend\n",
        bfchar);
    w.stream(tounicode, "/Filter /FlateDecode", deflate(cmap));
    tounicode_entry = fmt::format("/ToUnicode {} 0 R", tounicode);
  }
  // The index keeps names apart between fonts: index 3 with DejaVuSans.ttf gives
  // KDBNCH0003+DejaVuSans.
  const std::string name = fmt::format("{}{:04}+{}", "KDBNCH", index, file.stem().string());
  w.object(type0, fmt::format("<< /Type /Font /Subtype /Type0 /BaseFont /{} /Encoding /Identity-H "
                              "/DescendantFonts [{} 0 R] {} >>",
                              name, cidfont, tounicode_entry));
  // The identity CIDToGIDMap completes the chain from code to CID to glyph index, so the hex
  // strings from show select glyphs directly. /DW covers the glyphs that have no entry in /W.
  w.object(cidfont, fmt::format("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /{} "
                                "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                                "/Supplement 0 >> /FontDescriptor {} 0 R /DW 600 /W [{}] "
                                "/CIDToGIDMap /Identity >>",
                                name, descriptor, widths));
  w.object(descriptor, fmt::format("<< /Type /FontDescriptor /FontName /{} /Flags 32 "
                                   "/FontBBox [-1000 -400 2000 1200] /ItalicAngle 0 "
                                   "/Ascent 930 /Descent -236 /CapHeight 730 /StemV 80 "
                                   "/FontFile2 {} 0 R >>",
                                   name, program));
  // /Length1 is the size of the font program before compression, while the /Length added by stream
  // is the compressed size.
  w.stream(program, fmt::format("/Length1 {} /Filter /FlateDecode", ttf.size()), deflate(ttf));
  font.object = type0;
  return font;
}

// Writes four hex digits per character, matching the two-byte codes of Identity-H. Glyphs 36 and
// 37 give <00240025>; a character the font lacks is left out.
std::string show(const EmbeddedFont& font, std::string_view text) {
  std::string hex;
  for (char c : text) {
    auto it = font.glyphs.find(c);
    if (it != font.glyphs.end()) hex += fmt::format("{:04X}", it->second);
  }
  return "<" + hex + ">";
}

// Empty when fonts-dejavu-core is missing.
std::string generated_document(bool with_tounicode) {
  std::vector<fs::path> files;
  // The check comes first because this form of directory_iterator throws when the folder does not
  // exist.
  if (fs::is_directory(kDejaVuDir)) {
    for (const auto& entry : fs::directory_iterator(kDejaVuDir)) {
      if (entry.path().extension() == ".ttf") files.push_back(entry.path());
    }
  }
  // Directory order is unspecified. Sorting gives the same names, object numbers and font-to-line
  // assignment on each run over the same files.
  std::sort(files.begin(), files.end());
  PdfWriter w;
  // Reserved first, as each page names its parent; both bodies are written last, once the list of
  // kids is complete.
  const int catalog = w.reserve(), pages = w.reserve();
  std::vector<EmbeddedFont> fonts;
  for (const fs::path& file : files) {
    EmbeddedFont font = embed_font(w, file, static_cast<int>(fonts.size()), with_tounicode);
    if (font.object != 0) fonts.push_back(std::move(font));
  }
  // Also guards the modulo by fonts.size() below against zero.
  if (fonts.empty()) return {};
  std::string kids;
  for (int p = 0; p < kGeneratedPages; ++p) {
    const int page = w.reserve(), content = w.reserve();
    std::string resources;
    std::string text = "BT\n";
    for (int line = 0; line < kLinesPerPage; ++line) {
      // Each page starts three fonts further on than the one before, so neighbouring pages share
      // some fonts but place them on other lines. With 8 fonts, page index 2 and line index 5 give
      // (6 + 5) % 8 = 3.
      const std::size_t f = (static_cast<std::size_t>(p) * 3 + line) % fonts.size();
      resources += fmt::format("/F{} {} 0 R ", f, fonts[f].object);
      // Tm sets an absolute position, so no line depends on the one before; baselines go from 720
      // down to 608 in steps of 16.
      text += fmt::format("/F{} 11 Tf 1 0 0 1 72 {} Tm {} Tj\n", f, 720 - 16 * line,
                          show(fonts[f], fmt::format("Page {} line {}: the quick brown fox jumps "
                                                     "over the lazy dog.",
                                                     p + 1, line + 1)));
    }
    text += "ET\n";
    w.stream(content, "/Filter /FlateDecode", deflate(text));
    w.object(page, fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 612 792] "
                               "/Resources << /Font << {}>> >> /Contents {} 0 R >>",
                               pages, resources, content));
    kids += fmt::format("{} 0 R ", page);
  }
  w.object(pages, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, kGeneratedPages));
  w.object(catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R >>", pages));
  return w.build(catalog);
}

// Decodes every shown string through its font, as a text device would.
class TextDecoder : public kordune::PDFDevice {
 public:
  void render_string(kordune::PDFTextState& ts, std::span<const kordune::PDFTextSeqItem> seq,
                     const kordune::PDFColorSpace&, const kordune::PDFGraphicState&) {
    if (!ts.font) return;
    for (const kordune::PDFTextSeqItem& item : seq) {
      const std::string* codes = item.bytes_if();
      // Items without bytes, such as the kerning numbers of a TJ array, hold no codes to decode.
      if (codes == nullptr) continue;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(codes->data());
      for (std::uint32_t cid : ts.font->decode({bytes, codes->size()})) {
        // A code with no text adds nothing to chars, but its width is still looked up and added.
        if (auto text = ts.font->to_unichr(cid)) chars += text->size();
        width += ts.font->char_width(cid);
      }
    }
  }
  std::size_t chars = 0;
  double width = 0;
};

// Empty bytes mean that the document is not available; BM_FontHeavy then skips it with a message.
struct Document {
  std::string name;
  std::string bytes;
};

const std::vector<Document>& documents() {
  // Built once, on the first call, and kept until the program ends, so the spans BM_FontHeavy
  // takes over the bytes stay valid. The position in the vector is the index that the benchmarks
  // are registered with.
  static const std::vector<Document> docs = [] {
    std::vector<Document> out;
    out.push_back({"generated_tounicode", generated_document(true)});
    out.push_back({"generated_truetype_cmap", generated_document(false)});
    for (const char* path : {"/usr/share/doc/texlive-doc/luatex/base/luatex.pdf",
                             "/usr/share/doc/texlive-doc/luatex/luatexko/luatexko-doc.pdf",
                             "/usr/share/doc/texlive-doc/support/cluttex/doc/cluttex-ja.pdf",
                             "/usr/share/doc/texlive-doc/latex/emoji/emoji-doc.pdf"}) {
      // A missing file still gets an entry, so its benchmark shows up as skipped rather than
      // vanishing from the results.
      out.push_back(
          {fs::path(path).stem().string(), fs::exists(path) ? read_file(path) : std::string()});
    }
    return out;
  }();
  return docs;
}

// The font dictionaries (other than descendant fonts) of the document and the distinct streams
// their ToUnicode and FontFile2 entries refer to.
struct FontObjects {
  std::size_t fonts = 0;
  std::size_t tounicode = 0;
  std::size_t fontfile2 = 0;
};

FontObjects count_font_objects(const kordune::PDFDocument& doc) {
  // Sets of object numbers, so a stream shared by several dictionaries counts once.
  std::set<std::uint32_t> tounicode, fontfile2;
  FontObjects out;
  for (std::uint32_t objid : doc.get_objids()) {
    auto object = doc.getobj_shared(objid);
    const kordune::Dict* dict = object ? (*object)->dict_if() : nullptr;
    if (dict == nullptr) continue;
    const kordune::PDFObject* type = dict->get("Type");
    const kordune::PDFObject* subtype = dict->get("Subtype");
    // A Type0 font and its descendant both have /Type /Font. Leaving out the two CIDFont subtypes
    // counts such a pair once, so a generated document has one font per embedded file.
    if (type && type->is_name("Font") && subtype && !subtype->is_name("CIDFontType0") &&
        !subtype->is_name("CIDFontType2")) {
      ++out.fonts;
    }
    if (const kordune::PDFObject* ref = dict->get("ToUnicode"); ref && ref->ref_if()) {
      tounicode.insert(ref->ref_if()->objid);
    }
    // This entry sits in the font descriptor, not in the font dictionary, which is why every
    // dictionary is searched and not only those counted as fonts.
    if (const kordune::PDFObject* ref = dict->get("FontFile2"); ref && ref->ref_if()) {
      fontfile2.insert(ref->ref_if()->objid);
    }
  }
  out.tounicode = tounicode.size();
  out.fontfile2 = fontfile2.size();
  return out;
}

// Every page of the document through the interpreter; returns the page count.
std::size_t run_document(const kordune::PDFDocument& doc, TextDecoder& device) {
  std::size_t pages = 0;
  kordune::PageIterator it = PDFPage::create_pages(doc);
  while (auto page = it.next()) {
    // A page that could not be built is passed over and does not enter the count.
    if (!*page) continue;
    // The manager and interpreter are made anew for each page, while the document and the device
    // last for the whole pass.
    kordune::PDFResourceManager manager(true);
    kordune::PDFPageInterpreter<TextDecoder> interp(manager, device);
    interp.process_page(**page, &doc);
    ++pages;
  }
  return pages;
}

void BM_FontHeavy(benchmark::State& state, std::size_t index, bool caching) {
  const Document& document = documents()[index];
  if (document.bytes.empty()) {
    state.SkipWithError("document not available on this machine");
    return;
  }
  const std::span<const std::uint8_t> bytes(
      reinterpret_cast<const std::uint8_t*>(document.bytes.data()), document.bytes.size());
  std::size_t pages = 0;
  bool first = true;
  for (auto _ : state) {
    // Opening sits inside the timed loop, so its cost is part of each iteration and no iteration
    // inherits the document object of an earlier one.
    auto doc = kordune::PDFDocument::new_with_cache(
        bytes, "", kordune::PDFDocument::cache_capacity_for(caching));
    if (!doc) {
      state.SkipWithError("document does not open");
      return;
    }
    TextDecoder device;
    pages = run_document(**doc, device);
    benchmark::DoNotOptimize(device.chars);
    // True on the first pass only. The statistics are read from a document that has been gone
    // through exactly once, and the clock is stopped since collecting them resolves every object
    // again.
    if (std::exchange(first, false)) {
      state.PauseTiming();
      const kordune::FontProductCache::Stats stats = (*doc)->font_products().stats();
      for (std::size_t k = 0; k < kordune::FontProductCache::kKinds; ++k) {
        const auto kind = static_cast<kordune::FontProductCache::Kind>(k);
        state.counters[std::string("built_") + kordune::FontProductCache::kind_name(kind)] =
            static_cast<double>(stats.builds[k]);
      }
      const FontObjects objects = count_font_objects(**doc);
      state.counters["fonts"] = static_cast<double>(objects.fonts);
      state.counters["tounicode_streams"] = static_cast<double>(objects.tounicode);
      state.counters["fontfile2_streams"] = static_cast<double>(objects.fontfile2);
      state.ResumeTiming();
    }
  }
  // pages holds the count of the latest pass; as every pass reads the same bytes, multiplying by
  // the iterations gives the total.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pages));
  state.counters["pages"] = static_cast<double>(pages);
}

// The initialiser runs before main, because the benchmark names depend on the documents.
// Generating and reading them therefore happens at program start, even when a filter selects none
// of these benchmarks. Each document is registered twice, with caching on and then off.
const bool kRegistered = [] {
  for (std::size_t i = 0; i < documents().size(); ++i) {
    for (bool caching : {true, false}) {
      benchmark::RegisterBenchmark(
          fmt::format("BM_FontHeavy/{}/caching_{}", documents()[i].name, caching ? "on" : "off")
              .c_str(),
          BM_FontHeavy, i, caching)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
