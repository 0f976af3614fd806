/*
 * Maps temporary files read-only and checks the bytes, the errors and the lifetime of the map,
 * then cuts files short under a live map. Each test writes its own file, maps it, and removes it
 * by path at the end or, for the document, while the map is still in use. The shrinking tests
 * depend on order: map first, truncate next, and only then read past the new end, since that read
 * is what sets the mark.
 */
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
  // The process id keeps test processes running at once apart; within one process each caller must
  // pass a different `name`.
  fs::path path = fs::temp_directory_path() / ("kordune-map-" + std::to_string(getpid()) + name);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before a caller maps it.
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

  // Starts as the step not expected, so that Open below can only come from the call; the directory
  // case then has to turn it back to Map.
  MapStep step = MapStep::Map;
  auto missing = map_file_readonly("/nonexistent/file.pdf", &step);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), PdfError::Kind::Io);
  EXPECT_EQ(step, MapStep::Open);
  // A directory can be opened read-only, so the failure comes after the open step.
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
  // The stream's raw data is a view into the document's own bytes, not a copy.
  EXPECT_TRUE((*stream)->stream_if()->rawdata.shares_owner_with((*doc)->data()));
  EXPECT_EQ(testing::stream_text(**doc, 2), "body");
}

TEST(MappedFileTest, AFileThatShrinksWhileMappedReadsAsZeros) {
  // Whole pages matter: with three pages cut to one, offset 2 * page + 5 lies on a page wholly
  // past the end, where a read faults. The rest of a partly filled last page would read as zeros
  // without a fault.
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

// A read that finds the file shorter than it was marks that map, and only it: a slice
// of it reports the mark too, another map of the same contents and a copy never do.
TEST(MappedFileTest, AShrunkenMapIsMarkedAndNoOtherIs) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::string contents(3 * page, 'x');
  fs::path shrinking = temp_file("e", contents);
  fs::path steady = temp_file("f", contents);
  auto bytes = map_file_readonly(shrinking.string());
  auto other = map_file_readonly(steady.string());
  ASSERT_TRUE(bytes.has_value() && other.has_value());
  // Copied while the file is still whole, so this read of all three pages marks nothing.
  const SharedBytes copy = SharedBytes::copy_of(bytes->span());
  const MapChangeWatch watch = watch_map_changes(*bytes);
  EXPECT_FALSE(watch.changed());
  ASSERT_EQ(truncate(shrinking.c_str(), static_cast<off_t>(page)), 0);
  EXPECT_FALSE(watch.changed());  // nothing read past the new end yet
  EXPECT_EQ((*bytes)[0], 'x');
  EXPECT_FALSE(watch.changed());
  EXPECT_EQ((*bytes)[2 * page + 5], 0);
  EXPECT_TRUE(watch.changed());
  // These ten bytes lie in the first page, which the file still has: the mark belongs to the whole
  // map, not to the range that was lost.
  EXPECT_TRUE(watch_map_changes(bytes->slice(page / 2, 10)).changed());
  EXPECT_FALSE(watch_map_changes(*other).changed());
  EXPECT_EQ((*other)[2 * page + 5], 'x');
  EXPECT_FALSE(watch_map_changes(copy).changed());
  EXPECT_FALSE(watch_map_changes(SharedBytes()).changed());
  EXPECT_EQ(file_changed_error().message(), "io error: the file changed while it was read");
  fs::remove(shrinking);
  fs::remove(steady);
}

}  // namespace
}  // namespace kordune
