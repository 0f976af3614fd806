// A page runs each listed content stream, shared rather than copied, and an
// allocation failure inside a page job becomes that page's error instead of an abort.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "core/document/pdf_document.h"
#include "core/interp/page_interpreter.h"
#include "core/interp/resource_manager.h"
#include "support/pdf_builder.h"

namespace kordune {
namespace {

struct CountingDevice : PDFDevice {
  int paths = 0;
  bool fail_on_path = false;
  // The throw comes before the count, so a failed paint leaves paths as it was.
  void paint_path(const PDFGraphicState&, bool, bool, bool, std::span<const PathSegment>) {
    if (fail_on_path) throw std::bad_alloc();
    ++paths;
  }
};

// Puts the caller's text in as the page's /Contents value, so object 4 can be named once or
// several times. A failed open is recorded here and returned as null, because ASSERT_TRUE cannot
// be used in a function that returns a value; callers have to check the pointer.
PDFDocument::Ptr doc_with_contents(const std::string& contents) {
  std::string pdf = testing::PdfBuilder()
                        .object(1, "<< /Type /Catalog /Pages 2 0 R >>")
                        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
                        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents " +
                                       contents + " >>")
                        .stream(4, "/Filter /FlateDecode", testing::deflate_text("0 0 m 5 5 l S\n"))
                        .build("/Root 1 0 R");
  auto doc = PDFDocument::new_with_cache(testing::to_bytes(pdf), "", 1024);
  EXPECT_TRUE(doc.has_value());
  return doc ? *doc : nullptr;
}

TEST(PageMemoryTest, EachListedStreamRuns) {
  // One object listed three times: each run strokes one path, so the device counts 3. Running a
  // repeated reference once would give 1.
  auto doc = doc_with_contents("[4 0 R 4 0 R 4 0 R]");
  ASSERT_TRUE(doc);
  auto page = PDFPage::get_page_by_index(*doc, 0);
  ASSERT_TRUE(page.has_value());
  PDFResourceManager manager(true);
  CountingDevice device;
  PDFPageInterpreter<CountingDevice> interp(manager, device);
  EXPECT_TRUE(interp.process_page(*page, doc.get()).has_value());
  EXPECT_EQ(device.paths, 3);
}

TEST(PageMemoryTest, AllocationFailureIsThePagesError) {
  auto doc = doc_with_contents("4 0 R");
  ASSERT_TRUE(doc);
  auto page = PDFPage::get_page_by_index(*doc, 0);
  ASSERT_TRUE(page.has_value());
  PDFResourceManager manager(true);
  CountingDevice device;
  // The exception now leaves the device in the middle of the S operator and has to come back as
  // process_page's result.
  device.fail_on_path = true;
  PDFPageInterpreter<CountingDevice> interp(manager, device);
  Result<void> result = interp.process_page(*page, doc.get());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), PdfError::Kind::DecodeError);
  // The interpreter serves the next page as usual.
  device.fail_on_path = false;
  EXPECT_TRUE(interp.process_page(*page, doc.get()).has_value());
  // The failed run counted nothing, so this run's single S brings the total to 1.
  EXPECT_EQ(device.paths, 1);
}

}  // namespace
}  // namespace kordune
