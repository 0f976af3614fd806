// Whole-document work over a mapped file that another process truncates: the call
// fails with Io "the file changed while it was read" instead of handing on what it read as
// zeros, and so does every later call over that document; a document over another map of the
// same contents is not affected.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "api/driver_fixtures.h"
#include "api/table_fixtures.h"
#include "core/api/extract_images.h"
#include "core/api/extract_pages.h"
#include "core/api/extract_tables.h"
#include "core/api/extract_text.h"
#include "core/api/page_stream.h"
#include "core/document/page_tree.h"

namespace kordune {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChanged = "io error: the file changed while it was read";

// A directory of its own for the test's files, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "kordune-change-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::path();
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  fs::path file(const std::string& name, const std::string& contents) const {
    const fs::path path = path_ / name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

template <class T>
std::string outcome(const Result<T>& result) {
  return result ? "ok" : result.error().message();
}

TEST(FileChangeTest, EveryCallOverAShrunkenMapFails) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string pdf = api_test::numbered_pages_pdf(12);
  const fs::path shrinking = dir.file("shrinking.pdf", pdf);
  auto doc = PDFDocument::open_path(shrinking.string(), "", PDFDocument::kCachingOnCapacity);
  auto steady = PDFDocument::open_path(dir.file("steady.pdf", pdf).string(), "",
                                       PDFDocument::kCachingOnCapacity);
  ASSERT_TRUE(doc.has_value() && steady.has_value());
  ASSERT_EQ(truncate(shrinking.c_str(), 0), 0);

  const ExtractOptions options;
  const std::vector<table::PageGeometry> geometries(12, api_test::letter_geometry());
  // The first call reads where the file was and finds it gone; the later ones find the mark.
  EXPECT_EQ(outcome(extract_text_with_document(*doc, options)), kChanged);
  EXPECT_EQ(outcome(extract_pages_with_document(*doc, options)), kChanged);
  EXPECT_EQ(outcome(extract_tables_with_document_geometries(*doc, options,
                                                            table::TableSettings(), geometries)),
            kChanged);
  EXPECT_EQ(outcome(extract_pages_stream_from_doc(*doc, options)), kChanged);
  EXPECT_EQ(outcome(extract_pages_with_images_with_document(*doc, options, dir.path() / "img")),
            kChanged);
  EXPECT_EQ(outcome((*doc)->getobj_shared(5)), kChanged);

  auto text = extract_text_with_document(*steady, options);
  ASSERT_TRUE(text.has_value()) << text.error().message();
  EXPECT_EQ(*text, extract_text_with_document(api_test::open_bytes(pdf), options).value_or("?"));
}

// The file shrinks while the text driver runs, between two pages. The pages were built before,
// so only the page jobs read the file after that.
TEST(FileChangeTest, AFileThatShrinksDuringTheTextRunFailsIt) {
  for (std::size_t threads : {1, 4}) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    const fs::path path = dir.file("doc.pdf", api_test::numbered_pages_pdf(30));
    auto doc = PDFDocument::open_path(path.string(), "", PDFDocument::kCachingOnCapacity);
    ASSERT_TRUE(doc.has_value());
    auto built = std::make_shared<std::vector<PDFPage>>();
    PageIterator pages = PDFPage::create_pages(**doc);
    while (std::optional<Result<PDFPage>> page = pages.next()) {
      ASSERT_TRUE(page->has_value());
      built->push_back(std::move(**page));
    }
    ASSERT_EQ(built->size(), 30u);
    PageSource source = [built, path, next = std::size_t{0}]() mutable
        -> std::optional<Result<PDFPage>> {
      if (next == built->size()) return std::nullopt;
      if (next == 10) {
        EXPECT_EQ(truncate(path.c_str(), 0), 0);
      }
      return Result<PDFPage>((*built)[next++]);
    };
    auto text = extract_text_from_pages(**doc, SelectedPageIterator(source, ExtractOptions()),
                                        ExtractOptions(), threads);
    EXPECT_EQ(outcome(text), kChanged) << threads << " workers";
  }
}

}  // namespace
}  // namespace kordune
