// A page's content streams together are bounded by the limit on one decoded stream,
// each distinct stream counted once; a stream listed several times is decoded once and shared.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "core/document/pdf_document.h"
#include "core/document/pdf_page.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::PdfBuilder;

constexpr std::size_t kLimit = std::size_t{1} << 20;

// One page whose /Contents is `contents`; `streams` are the objects 10, 11, ... it may name.
PDFDocument::Ptr page_doc(const std::string& contents,
                          const std::vector<std::pair<std::string, std::string>>& streams) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + contents +
                     " >>");
  for (std::size_t i = 0; i < streams.size(); ++i) {
    b.stream(static_cast<std::uint32_t>(10 + i), streams[i].first, streams[i].second);
  }
  DocumentLimits limits;
  limits.max_decoded_stream_bytes = kLimit;
  auto doc = PDFDocument::new_from_bytes_with_cache(SharedBytes::copy_of(b.build("/Root 1 0 R")),
                                                    "", 1024, limits);
  EXPECT_TRUE(doc.has_value());
  return doc ? *doc : nullptr;
}

// An array naming `ref` `times` times, then `after`.
std::string repeated(const std::string& ref, int times, const std::string& after = "") {
  std::string out = "[";
  for (int i = 0; i < times; ++i) out += ref + " ";
  return out + after + "]";
}

std::vector<std::size_t> sizes_of(const std::vector<SharedBytes>& segments) {
  std::vector<std::size_t> out;
  for (const SharedBytes& s : segments) out.push_back(s.size());
  return out;
}

std::vector<std::size_t> sizes_of(const std::vector<std::vector<std::uint8_t>>& streams) {
  std::vector<std::size_t> out;
  for (const auto& s : streams) out.push_back(s.size());
  return out;
}

PageAttrs page_attrs(const PDFDocument& doc) {
  auto page = PDFPage::get_page_by_index(doc, 0);
  EXPECT_TRUE(page.has_value());
  return page ? page->attrs : PageAttrs();
}

TEST(PageContentsBoundTest, RepeatedStreamIsDecodedOnceAndShared) {
  auto doc = page_doc(repeated("10 0 R", 1000), {{"", "0 0 m 10 10 l S\n"}});
  ASSERT_TRUE(doc);
  auto segments = PDFPage::load_content_segments(page_attrs(*doc), *doc);
  ASSERT_EQ(segments.size(), 1000u);
  for (const SharedBytes& segment : segments) {
    EXPECT_TRUE(segment.shares_owner_with(segments[0]));
    EXPECT_EQ(segment.view(), "0 0 m 10 10 l S\n");
  }
  EXPECT_EQ(PDFPage::parse_contents(page_attrs(*doc), *doc).size(), 1000u);
}

// A hostile 7 KB file at a smaller scale: a stream that inflates to four times the
// limit, listed sixteen times, then a small stream. The first copy fills the limit and the
// rest of the content is dropped.
TEST(PageContentsBoundTest, BombListedManyTimesStopsAtTheLimit) {
  const std::string bomb =
      testing::deflate_text(testing::deflate_text(std::string(4 * kLimit, ' ')));
  auto doc = page_doc(repeated("10 0 R", 16, "11 0 R"),
                      {{"/Filter [/FlateDecode /FlateDecode]", bomb}, {"", "0 0 m S"}});
  ASSERT_TRUE(doc);
  EXPECT_EQ(sizes_of(PDFPage::load_content_segments(page_attrs(*doc), *doc)),
            (std::vector<std::size_t>{kLimit}));
  EXPECT_EQ(sizes_of(PDFPage::parse_contents(page_attrs(*doc), *doc)),
            (std::vector<std::size_t>{kLimit}));
}

// Distinct streams count in full; the stream that crosses the limit is cut there and the ones
// after it are dropped. Copies handed out by parse_contents each count; shared segments count
// their stream once.
TEST(PageContentsBoundTest, DistinctStreamsShareTheLimit) {
  const std::size_t part = 400 * 1024;
  const std::string filler(part, ' ');
  auto doc = page_doc("[10 0 R 11 0 R 10 0 R 12 0 R 13 0 R]",
                      {{"", filler}, {"", filler}, {"", filler}, {"", "0 0 m S"}});
  ASSERT_TRUE(doc);
  EXPECT_EQ(sizes_of(PDFPage::load_content_segments(page_attrs(*doc), *doc)),
            (std::vector<std::size_t>{part, part, part, kLimit - 2 * part}));
  EXPECT_EQ(sizes_of(PDFPage::parse_contents(page_attrs(*doc), *doc)),
            (std::vector<std::size_t>{part, part, kLimit - 2 * part}));
}

}  // namespace
}  // namespace kordune
