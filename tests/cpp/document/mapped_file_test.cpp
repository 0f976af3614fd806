#include "core/document/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/document/pdf_document.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

namespace fs = std::filesystem;

fs::path temp_file(const std::string& name, const std::string& contents) {
  fs::path path = fs::temp_directory_path() / ("kordune-map-" + std::to_string(getpid()) + name);
  std::ofstream(path, std::ios::binary) << contents;
  return path;
}

TEST(MappedFileTest, MapsFilesAndReportsWhichStepFailed) {
  fs::path path = temp_file("a", "hello");
  auto bytes = map_file_readonly(path.string());
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->view(), "hello");
  fs::path empty = temp_file("b", "");
  EXPECT_TRUE(map_file_readonly(empty.string())->empty());

  MapStep step = MapStep::Map;
  auto missing = map_file_readonly("/nonexistent/file.pdf", &step);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), PdfError::Kind::Io);
  EXPECT_EQ(step, MapStep::Open);
  auto directory = map_file_readonly(fs::temp_directory_path().string(), &step);
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(step, MapStep::Map);
  fs::remove(path);
  fs::remove(empty);
}

TEST(MappedFileTest, ADocumentOutlivesItsPathAndSharesTheMap) {
  std::string pdf = testing::PdfBuilder().object(1, "<< /Type /Catalog >>").stream(2, "", "body")
                        .build("/Root 1 0 R");
  fs::path path = temp_file("c", pdf);
  auto doc = PDFDocument::open_path(path.string(), "", 1024);
  ASSERT_TRUE(doc.has_value());
  fs::remove(path);  // the map stays valid
  auto stream = (*doc)->getobj_shared(2);
  ASSERT_TRUE(stream.has_value());
  EXPECT_TRUE((*stream)->stream_if()->rawdata.shares_owner_with((*doc)->data()));
  EXPECT_EQ(testing::stream_text(**doc, 2), "body");
}

TEST(MappedFileTest, AFileThatShrinksWhileMappedReadsAsZeros) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  fs::path path = temp_file("d", std::string(3 * page, 'x'));
  auto bytes = map_file_readonly(path.string());
  ASSERT_TRUE(bytes.has_value());
  ASSERT_EQ((*bytes)[2 * page], 'x');
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(page)), 0);
  // Without the guard this read would end the process with SIGBUS.
  EXPECT_EQ((*bytes)[2 * page + 5], 0);
  EXPECT_EQ((*bytes)[0], 'x');
  fs::remove(path);
}

}  // namespace
}  // namespace kordune
