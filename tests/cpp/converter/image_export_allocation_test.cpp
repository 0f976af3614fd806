// An image whose export runs out of memory is that image's failure only: the layout device
// catches it, the page keeps its image record, the next images and pages are written, and a
// file begun before the failure is removed. The failure is forced through the
// replaced allocation functions, which this test binary uses throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "core/api/extract_images.h"
#include "core/document/pdf_document.h"
#include "core/layout/types/item.h"
#include "image/image_test_util.h"
#include "support/pdf_builder.h"
#include "support/replaced_allocation.h"

namespace {
// Requests of at least this many bytes fail while it is not 0.
std::size_t g_fail_from = 0;
}  // namespace

bool allow_allocation(std::size_t size, bool) { return g_fail_from == 0 || size < g_fail_from; }

namespace kordune {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFailFrom = std::size_t{1} << 20;

std::string image_object(std::string_view entries, std::string_view data) {
  return fmt::format("<< /Type /XObject /Subtype /Image {} /Length {} >>\nstream\n{}\nendstream",
                     entries, data.size(), data);
}

// Page 1 draws /A, /B and /C; page 2 draws /C again.
std::string three_images_pdf(const std::string& a, const std::string& b, const std::string& c) {
  testing::PdfBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /MediaBox [0 0 612 792] >>");
  const std::string resources = "/Resources << /XObject << /A 10 0 R /B 11 0 R /C 12 0 R >> >>";
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + resources + " >>");
  pdf.stream(4, "", "q 10 0 0 10 0 0 cm /A Do /B Do /C Do Q");
  pdf.object(5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R " + resources + " >>");
  pdf.stream(6, "", "q 10 0 0 10 0 0 cm /C Do Q");
  pdf.object(10, a);
  pdf.object(11, b);
  pdf.object(12, c);
  return pdf.build("/Root 1 0 R");
}

std::size_t images_on(const LTPage& page) {
  std::size_t count = 0;
  for (const LTItem& item : page.container.items) {
    if (const LTFigure* figure = item.figure()) {
      for (const LTItem& inner : figure->container.items) count += inner.get_if<LTImage>() ? 1 : 0;
    }
  }
  return count;
}

TEST(ImageExportAllocationTest, ExportOutOfMemoryLeavesThePageAndTheCall) {
  testing::TempDir dir;
  // A: 1024 x 1024 grey samples behind Flate: decoding them needs a buffer of 1 MiB.
  const std::vector<std::uint8_t> packed =
      testing::zlib_compress(std::vector<std::uint8_t>(1 << 20, 9));
  const std::string a = image_object(
      "/Width 1024 /Height 1024 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /FlateDecode",
      std::string(packed.begin(), packed.end()));
  // B: raw samples of two rows of 1 MiB: the BMP file is begun, then its row buffer fails.
  const std::string b = image_object(
      "/Width 1048576 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray",
      std::string(std::size_t{2} << 20, '\x33'));
  const std::string c = image_object("/Width 1 /Height 1 /Filter /DCTDecode", "\xff\xd8 jpeg");
  const std::string pdf = three_images_pdf(a, b, c);
  auto doc = PDFDocument::new_with_cache(std::vector<std::uint8_t>(pdf.begin(), pdf.end()), "",
                                         PDFDocument::kCachingOnCapacity);
  ASSERT_TRUE(doc.has_value());
  g_fail_from = kFailFrom;
  auto pages = extract_pages_with_images_with_document(*doc, ExtractOptions(), dir.path());
  g_fail_from = 0;
  ASSERT_TRUE(pages.has_value()) << pages.error().message();
  ASSERT_EQ(pages->size(), 2u);
  EXPECT_EQ(images_on((*pages)[0]), 3u);
  EXPECT_EQ(images_on((*pages)[1]), 1u);
  // A failed before it was named, B after its file was begun (number 1): neither left a file.
  // C is written on both pages.
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
    files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"C_2.jpg", "C_3.jpg"}));
  EXPECT_EQ(testing::read_file(dir / "C_3.jpg"), testing::bytes_of("\xff\xd8 jpeg"));
}

}  // namespace
}  // namespace kordune
