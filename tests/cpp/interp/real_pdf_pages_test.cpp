// Every page of real PDF files runs through the interpreter: no crash, and the device sees one
// begin_page and one matching end_page per page, with everything else in between.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/document/page_tree.h"
#include "core/document/pdf_document.h"
#include "interp/recording_device.h"

namespace kordune {
namespace {

namespace fs = std::filesystem;

// Checks the nesting of the calls it receives and counts the drawing calls.
class BalanceDevice : public PDFDevice {
 public:
  // A nested begin is recorded but still opens the new page, so later calls are checked against
  // the latest id.
  void begin_page(std::uint32_t pageid, const Rect&, const Matrix&) {
    if (in_page_) fault("begin_page inside a page");
    in_page_ = true;
    pageid_ = pageid;
    ++pages;
  }
  // The figure count is not reset here, so a figure left open is reported again at each later page
  // end until it is closed.
  void end_page(std::uint32_t pageid) {
    if (!in_page_ || pageid != pageid_) fault("end_page without its begin_page");
    if (figures_ != 0) fault("figure still open at end_page");
    in_page_ = false;
  }
  void set_ctm(const Matrix&) { inside("set_ctm"); }
  // Counts segments rather than calls, so painting an empty path does not pass for drawing.
  void paint_path(const PDFGraphicState&, bool, bool, bool, std::span<const PathSegment> path) {
    inside("paint_path");
    segments += path.size();
  }
  void begin_figure(std::string_view, const FigureBox&, const Matrix&) {
    inside("begin_figure");
    ++figures_;
  }
  void end_figure(std::string_view) {
    inside("end_figure");
    // Tests the count before lowering it. An unmatched end is reported at once and leaves -1,
    // which end_page then reports as well.
    if (figures_-- == 0) fault("end_figure without begin_figure");
  }
  void render_string(PDFTextState&, std::span<const PDFTextSeqItem>, const PDFColorSpace&,
                     const PDFGraphicState&) {
    inside("render_string");
  }

  bool in_page() const { return in_page_; }
  std::vector<std::string> faults;
  std::size_t pages = 0;
  std::size_t segments = 0;

 private:
  // Faults are collected instead of asserted, so the page runs on and the test can print the whole
  // list.
  void inside(const char* call) {
    if (!in_page_) fault(fmt::format("{} outside a page", call));
  }
  void fault(std::string what) { faults.push_back(std::move(what)); }

  bool in_page_ = false;
  std::uint32_t pageid_ = 0;
  int figures_ = 0;
};

struct RealFile {
  fs::path path;
  std::string password;
  // The documentation PDFs draw rules and boxes; the encrypted fixtures show only text.
  bool draws_paths = false;
};

// Two hex digits make one byte, so 6162 gives "ab"; an unpaired last digit is left out. A lone "-"
// stands for the empty password, since the manifest is read word by word and an empty value could
// not be written there.
std::string unhex(const std::string& hex) {
  if (hex == "-") return "";
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// The encrypted fixtures (with their user passwords) and documentation PDFs that Debian
// installs, when present.
std::vector<RealFile> real_files() {
  std::vector<RealFile> files;
  const fs::path dir = fs::path(KORDUNE_SOURCE_DIR) / "tests/data/encrypted";
  std::ifstream manifest(dir / "manifest.txt");
  std::string key, value, fixture;
  // Order matters in the manifest: a user_password line applies to the last fixture line before
  // it. Other keys are read and passed over.
  while (manifest >> key >> value) {
    if (key == "fixture") fixture = value;
    if (key == "user_password") files.push_back({dir / fixture, unhex(value), false});
  }
  for (const char* doc : {"/usr/share/doc/libtasn1-doc/libtasn1.pdf",
                          "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf"}) {
    if (fs::exists(doc)) files.push_back({doc, "", true});
  }
  return files;
}

TEST(RealPdfPagesTest, EveryPageRunsWithBalancedBeginAndEnd) {
  const std::vector<RealFile> files = real_files();
  // Without this, an empty list would let the test pass with nothing run.
  ASSERT_FALSE(files.empty());
  for (const RealFile& file : files) {
    SCOPED_TRACE(file.path.string());
    auto doc = PDFDocument::open_path(file.path.string(), file.password, 1024);
    ASSERT_TRUE(doc.has_value()) << doc.error().message();
    PDFResourceManager manager(true);
    // The device lives for the whole file while each page gets a new interpreter, so a page or
    // figure left open by one page is still seen on the next.
    BalanceDevice device;
    std::size_t pages = 0;
    PageIterator it = PDFPage::create_pages(**doc);
    while (auto page = it.next()) {
      ASSERT_TRUE(page->has_value()) << page->error().message();
      PDFPageInterpreter<BalanceDevice> interp(manager, device);
      interp.process_page(**page, doc->get());
      ++pages;
      // Checked after each page, so a missing end_page shows up at the page that caused it.
      EXPECT_FALSE(device.in_page());
    }
    EXPECT_GT(pages, 0u);
    // The device counts begin_page calls and the loop counts pages; equal totals mean no page was
    // left out or begun twice.
    EXPECT_EQ(device.pages, pages);
    EXPECT_EQ(device.faults, std::vector<std::string>{});
    if (file.draws_paths) {
      EXPECT_GT(device.segments, 0u);
    }
  }
}

}  // namespace
}  // namespace kordune
