#include <gtest/gtest.h>

#include "core/document/pdf_document.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::int_obj;
using testing::open_doc;
using testing::PdfBuilder;
using testing::stream_text;

PdfBuilder base_file() {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
      .object(3, "<< /Producer (test) >>")
      .object(4, "42")
      .stream(5, "", "BT (Hi) Tj ET");
  return b;
}

TEST(PDFDocumentOpenTest, ReadsAClassicTable) {
  auto doc = open_doc(base_file().build("/Root 1 0 R /Info 3 0 R"));
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->xrefs().size(), 1u);
  EXPECT_FALSE(doc->xrefs()[0].is_fallback);
  EXPECT_EQ(doc->get_objids(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(doc->catalog().get("Type")->is_name("Catalog"));
  ASSERT_EQ(doc->info().size(), 1u);
  EXPECT_EQ(*doc->info()[0].get("Producer")->string_if(), "test");
  EXPECT_EQ(int_obj(*doc, 4), 42);
  EXPECT_EQ(stream_text(*doc, 5), "BT (Hi) Tj ET");
  EXPECT_EQ(doc->security_handler(), nullptr);
}

}  // namespace
}  // namespace kordune
