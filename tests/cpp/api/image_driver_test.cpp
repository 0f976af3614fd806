// The image driver: pages laid out on the calling thread while the images inside their figures
// are written as files, numbered across the whole call; its directory, selection and
// enumeration errors.
#include "core/api/extract_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "api/driver_fixtures.h"
#include "core/api/extract_pages.h"
#include "core/document/page_tree.h"
#include "core/image/image_writer.h"
#include "image/image_test_util.h"

namespace kordune {
namespace {

namespace fs = std::filesystem;
using api_test::open_bytes;
using api_test::page_text;
using api_test::pages_with_errors;

// JPEG data is written as stored, so any bytes will do for the checks here.
constexpr std::string_view kJpegA = "\xff\xd8 first picture \xff\xd9";
// Differs from kJpegA in its bytes, so a test can tell from a file's contents which page's image
// went into it.
constexpr std::string_view kJpegB = "\xff\xd8 second picture \xff\xd9";

// Page i draws the image XObject /Im<i> (object 10 + i) once, under its text "page i"; an
// image given as empty data is left out of that page. `extra` adds objects (numbered from 40).
std::string image_pages_pdf(const std::vector<std::string>& image_streams,
                            const std::map<std::uint32_t, std::string>& extra = {}) {
  // Object numbers are fixed by position: 1 to 3 are shared, images start at 10, pages take the
  // even numbers from 20 and their contents the odd ones, extras start at 40. That leaves room for
  // ten pages: the last, i = 9, uses 19, 38 and 39, while an eleventh would give its image number
  // 20, the first page's.
  testing::PdfBuilder b;
  for (const auto& [number, body] : extra) b.object(number, body);
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < image_streams.size(); ++i) kids += fmt::format("{} 0 R ", 20 + 2 * i);
  b.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} /MediaBox [0 0 612 792] >>", kids,
                          image_streams.size()));
  b.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (std::size_t i = 0; i < image_streams.size(); ++i) {
    const auto page = static_cast<std::uint32_t>(20 + 2 * i);
    const auto image = static_cast<std::uint32_t>(10 + i);
    // The text is there with or without an image, so a page whose image was left out can still be
    // recognised.
    std::string content = fmt::format("BT /F1 12 Tf 72 720 Td (page {}) Tj ET", i);
    std::string xobjects;
    if (!image_streams[i].empty()) {
      // An image fills the unit square, so the matrix makes it 100 wide and 50 high with its lower
      // left corner at (72, 600). q and Q keep that scaling to the image.
      content += fmt::format(" q 100 0 0 50 72 600 cm /Im{} Do Q", i);
      xobjects = fmt::format("/XObject << /Im{} {} 0 R >>", i, image);
      // The string is a whole object, dictionary and stream data together, as stream_object makes
      // it; hence object() and not stream().
      b.object(image, image_streams[i]);
    }
    b.object(page, fmt::format("<< /Type /Page /Parent 2 0 R /Contents {} 0 R /Resources << "
                               "/Font << /F1 3 0 R >> {} >> >>",
                               page + 1, xobjects));
    b.stream(page + 1, "", content);
  }
  return b.build("/Root 1 0 R");
}

// An image XObject as the text of an object body. /Length is taken from `data`, so binary data
// with zero bytes or line ends in it is delimited correctly; the line end before endstream is not
// counted.
std::string stream_object(std::string_view entries, std::string_view data) {
  return fmt::format("<< /Type /XObject /Subtype /Image {} /Length {} >>\nstream\n{}\nendstream",
                     entries, data.size(), data);
}

std::string jpeg_image(std::string_view data) {
  return stream_object("/Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
                       "/Filter /DCTDecode",
                       data);
}

// Flate data that is not zlib: the writer cannot decode it and writes no file.
std::string broken_image() {
  return stream_object("/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                       "/Filter /FlateDecode",
                       "junk");
}

// Gives each test a path of its own below the temporary directory. SetUp clears the path but does
// not create it, so a test that needs the directory beforehand makes it itself, and otherwise it
// exists only if the driver created it.
class ImageDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time in separate
    // processes out of each other's files.
    dir_ = fs::temp_directory_path() /
           fmt::format("kordune-image-driver-{}-{}", ::getpid(),
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The files of `dir` with their contents, by name.
  static std::vector<std::pair<std::string, std::string>> files_in(const fs::path& dir) {
    std::vector<std::pair<std::string, std::string>> out;
    // Not recursive: a subdirectory would be listed as an entry too, so tests look at a directory
    // before they make others inside it. A directory that does not exist makes the iterator throw,
    // which fails the test.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      std::ifstream in(entry.path(), std::ios::binary);
      out.emplace_back(entry.path().filename().string(),
                       std::string(std::istreambuf_iterator<char>(in), {}));
    }
    // Directory iteration has no defined order; sorting by name makes the lists comparable and
    // gives front() and back() a meaning.
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir_;
};

// The names of the images inside the page's figures.
std::vector<std::string> image_names(const LTPage& page) {
  // Looks one level deep: an image directly on the page, or in a figure nested within a figure, is
  // not collected.
  std::vector<std::string> names;
  for (const LTItem& item : page.container.items) {
    if (const LTFigure* figure = item.figure()) {
      for (const LTItem& inner : figure->container.items) {
        if (const LTImage* image = inner.get_if<LTImage>()) names.push_back(image->name);
      }
    }
  }
  return names;
}

TEST_F(ImageDriverTest, FilesNumberedAcrossPagesInPageOrder) {
  // The middle page has no image, which separates counting images from counting pages: the third
  // page's file must be Im2_2.jpg, not Im2_3.jpg. The 2 after "Im" comes from the XObject's name,
  // the one after the underscore from the running number.
  auto doc = open_bytes(image_pages_pdf({jpeg_image(kJpegA), "", jpeg_image(kJpegB)}));
  ASSERT_TRUE(doc);
  // Neither "a" nor "b" exists yet, so the driver has to create the parent directory as well.
  auto pages = extract_pages_with_images_with_document(doc, ExtractOptions(), dir_ / "a" / "b");
  ASSERT_TRUE(pages.has_value()) << pages.error().message();
  ASSERT_EQ(pages->size(), 3u);
  EXPECT_EQ(files_in(dir_ / "a" / "b"),
            (std::vector<std::pair<std::string, std::string>>{{"Im0_1.jpg", std::string(kJpegA)},
                                                              {"Im2_2.jpg", std::string(kJpegB)}}));
  // The pages are those of the page driver, images and all.
  auto plain = extract_pages_with_document(doc, ExtractOptions());
  ASSERT_TRUE(plain.has_value());
  ASSERT_EQ(plain->size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // Page ids count from 1, while the texts and image names built by image_pages_pdf count from
    // 0.
    EXPECT_EQ((*pages)[i].pageid, static_cast<int>(i) + 1);
    EXPECT_EQ(page_text((*pages)[i]), page_text((*plain)[i]));
    EXPECT_EQ(image_names((*pages)[i]), image_names((*plain)[i]));
  }
  EXPECT_EQ(image_names((*pages)[0]), std::vector<std::string>{"Im0"});
  EXPECT_EQ(page_text((*pages)[1]), "page 1\n\n\f");
}

TEST_F(ImageDriverTest, ImageThatCannotBeWrittenLeavesThePage) {
  auto doc = open_bytes(image_pages_pdf({broken_image(), jpeg_image(kJpegA)}));
  ASSERT_TRUE(doc);
  auto pages = extract_pages_with_images_with_document(doc, ExtractOptions(), dir_);
  ASSERT_TRUE(pages.has_value()) << pages.error().message();
  ASSERT_EQ(pages->size(), 2u);
  // The layout keeps the image although its file could not be written.
  EXPECT_EQ(image_names((*pages)[0]), std::vector<std::string>{"Im0"});
  // No file for the image that could not be decoded; the next one is written.
  const auto files = files_in(dir_);
  ASSERT_EQ(files.size(), 1u);
  // Compares the contents and not the name, so the test leaves open whether a failed image uses up
  // a number.
  EXPECT_EQ(files[0].second, kJpegA);
}

TEST_F(ImageDriverTest, DirectoryRules) {
  auto doc = open_bytes(image_pages_pdf({jpeg_image(kJpegA)}));
  ASSERT_TRUE(doc);
  // An existing directory is accepted (and its files stay, unless overwritten).
  fs::create_directories(dir_);
  std::ofstream(dir_ / "keep.txt") << "x";
  ASSERT_TRUE(extract_pages_with_images_with_document(doc, ExtractOptions(), dir_).has_value());
  // keep.txt and the one image file.
  EXPECT_EQ(files_in(dir_).size(), 2u);
  // A path naming a regular file cannot be a directory.
  auto blocked = extract_pages_with_images_with_document(doc, ExtractOptions(), dir_ / "keep.txt");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().kind(), PdfError::Kind::Io);
  // An empty selection still creates the directory and gives no pages.
  ExtractOptions none;
  // A list that is set but empty selects no page; left unset, as in ExtractOptions(), it selects
  // every page.
  none.page_numbers = std::vector<std::size_t>{};
  auto empty = extract_pages_with_images_with_document(doc, none, dir_ / "empty");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  EXPECT_TRUE(fs::is_directory(dir_ / "empty"));
  EXPECT_TRUE(files_in(dir_ / "empty").empty());
}

TEST_F(ImageDriverTest, SelectionKeepsDocumentOrderAndPageIds) {
  auto doc = open_bytes(
      image_pages_pdf({jpeg_image(kJpegA), jpeg_image(kJpegB), jpeg_image(kJpegA)}));
  ASSERT_TRUE(doc);
  ExtractOptions options;
  // Zero-based numbers, out of order, with 2 given twice and 9 past the end. The result is pages 0
  // and 2, once each and in document order, hence the ids 1 and 3.
  options.page_numbers = std::vector<std::size_t>{2, 0, 2, 9};
  auto pages = extract_pages_with_images_with_document(doc, options, dir_);
  ASSERT_TRUE(pages.has_value());
  ASSERT_EQ(pages->size(), 2u);
  EXPECT_EQ((*pages)[0].pageid, 1);
  EXPECT_EQ((*pages)[1].pageid, 3);
  // The unselected page 1 writes no file and takes no number, so page 2's image gets number 2.
  EXPECT_EQ(files_in(dir_).front().first, "Im0_1.jpg");
  EXPECT_EQ(files_in(dir_).back().first, "Im2_2.jpg");
  // The limit applies on top of the selection, which leaves just page 0. A new directory keeps the
  // earlier run's files out of the count.
  options.maxpages = 1;
  pages = extract_pages_with_images_with_document(doc, options, dir_ / "one");
  ASSERT_TRUE(pages.has_value());
  ASSERT_EQ(pages->size(), 1u);
  EXPECT_EQ(files_in(dir_ / "one").size(), 1u);
}

TEST_F(ImageDriverTest, EnumerationErrors) {
  auto doc = open_bytes(
      image_pages_pdf({jpeg_image(kJpegA), jpeg_image(kJpegB), jpeg_image(kJpegA)}));
  ASSERT_TRUE(doc);
  // Runs the driver over the document's pages with the items at the zero-based positions in
  // `errors` turned into errors. The same options go to the iterator that selects the pages and to
  // the driver.
  const auto run = [&](std::vector<std::size_t> errors, const ExtractOptions& options,
                       const fs::path& dir) {
    return extract_pages_with_images_from_pages(
        *doc, SelectedPageIterator(pages_with_errors(*doc, errors), options), options, dir);
  };
  ExtractOptions only_one;
  only_one.page_numbers = std::vector<std::size_t>{1};
  // The error sits on page 0, which is not selected, so it must not fail the call. Page 1 still
  // has id 2: the failed item keeps its place in the count.
  auto pages = run({0}, only_one, dir_ / "skip");
  ASSERT_TRUE(pages.has_value());
  ASSERT_EQ(pages->size(), 1u);
  EXPECT_EQ((*pages)[0].pageid, 2);
  ExtractOptions first;
  first.maxpages = 1;
  // The error comes right after the one page that maxpages allows, so the call has to end without
  // reporting it.
  pages = run({1}, first, dir_ / "first");
  ASSERT_TRUE(pages.has_value());
  EXPECT_EQ(pages->size(), 1u);
  // A selected page that cannot be built fails the call; the files written before it stay.
  pages = run({2}, ExtractOptions(), dir_ / "fail");
  ASSERT_FALSE(pages.has_value());
  EXPECT_EQ(pages.error().message(), "PDF syntax error: bad page");
  // The images of pages 0 and 1, written before the third item failed.
  EXPECT_EQ(files_in(dir_ / "fail").size(), 2u);
}

// One-image documents whose images the exporter lost or garbled. Each is
// written as the class writes the same samples under the colour space they really have.
TEST_F(ImageDriverTest, ImagesOfOrdinaryDocumentsAreWritten) {
  // 36 bytes, from 0 to 7 * 35 = 245 in steps of 7. All differ, so swapped channels, shifted rows
  // or lost bytes would show in the file.
  std::string rgb;
  for (int i = 0; i < 4 * 3 * 3; ++i) rgb += static_cast<char>(7 * i);  // 4 x 3 RGB samples
  // 4 x 3 samples of one byte each.
  const std::string grey = rgb.substr(0, 12);
  const auto bytes = [](const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
  };
  const auto flate = [&](const std::string& text) {
    const std::vector<std::uint8_t> packed = testing::zlib_compress(bytes(text));
    return std::string(packed.begin(), packed.end());
  };
  const std::string size = "/Width 4 /Height 3 /BitsPerComponent 8 /Filter /FlateDecode ";
  // The three bytes of data are no real profile, so the number of components can only come from
  // /N.
  const std::string icc3 = "<< /N 3 /Length 3 >>\nstream\nicc\nendstream";
  // One image and the file expected for it. `image` is a whole object, and `extra` holds the
  // objects it refers to, numbered from 40. The reference size and bits matter only where
  // `written_as` names a space; the defaults fit the 4 x 3 samples of 8 bits.
  struct Case {
    std::string what;
    std::string image;
    std::map<std::uint32_t, std::string> extra;
    std::string samples;                   // what the file holds
    std::vector<std::string> written_as;  // the colour space of the reference; empty: ".bin"
    ImageSrcSize reference_size{4, 3};
    std::int32_t reference_bits = 8;
  };
  // The mask needs one byte for its single 1-bit pixel, so the newline after it must be dropped;
  // its string is built with a length because it starts with a zero byte. The indexed image has 16
  // pixels of 1 bit, 2 bytes a row, and so 6 bytes for 3 rows. In the last case object 40 leads to
  // 41, whose alternate is 40 again: resolving the space must come to an end, and with two
  // components the samples go to a .bin file.
  const std::vector<Case> cases = {
      {"mask with a stray newline",
       stream_object("/Width 1 /Height 1 /ImageMask true /Filter /FlateDecode",
                     flate(std::string("\0\n", 2))),
       {}, std::string(1, '\0'), {"DeviceGray"}, {1, 1}, 1},
      {"space by reference to an ICC-based space",
       stream_object(size + "/ColorSpace 40 0 R", flate(rgb)),
       {{40, "[/ICCBased 41 0 R]"}, {41, icc3}}, rgb, {"DeviceRGB"}},
      {"ICC profile by reference in the array",
       stream_object(size + "/ColorSpace [/ICCBased 41 0 R]", flate(rgb)), {{41, icc3}}, rgb,
       {"DeviceRGB"}},
      {"ICC profile without N, grey alternate",
       stream_object(size + "/ColorSpace [/ICCBased 41 0 R]", flate(grey)),
       {{41, "<< /Alternate 42 0 R /Length 3 >>\nstream\nicc\nendstream"}, {42, "/DeviceGray"}},
       grey, {"DeviceGray"}},
      {"CalRGB", stream_object(size + "/ColorSpace [/CalRGB << /WhitePoint [0.95 1 1.09] >>]",
                               flate(rgb)),
       {}, rgb, {"DeviceRGB"}},
      {"CalRGB by reference", stream_object(size + "/ColorSpace 40 0 R", flate(rgb)),
       {{40, "[/CalRGB << /WhitePoint [0.95 1 1.09] >>]"}}, rgb, {"DeviceRGB"}},
      {"device space by reference", stream_object(size + "/ColorSpace 40 0 R", flate(rgb)),
       {{40, "/DeviceRGB"}}, rgb, {"DeviceRGB"}},
      {"CCITT fax data",
       stream_object("/Width 16 /Height 16 /BitsPerComponent 1 /ColorSpace /DeviceGray "
                     "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 16 >>",
                     rgb.substr(0, 22)),
       {}, rgb.substr(0, 22), {}},
      {"indexed space by reference",
       stream_object("/Width 16 /Height 3 /BitsPerComponent 1 /ColorSpace 40 0 R "
                     "/Filter /FlateDecode",
                     flate(grey.substr(0, 6))),
       {{40, "[/Indexed 41 0 R 1 <000000ffffff>]"}, {41, "/DeviceGray"}}, grey.substr(0, 6), {}},
      {"ICC profile whose alternate leads back to it",
       stream_object(size + "/ColorSpace 40 0 R", flate(grey)),
       {{40, "[/ICCBased 41 0 R]"},
        {41, "<< /N 2 /Alternate 40 0 R /Length 3 >>\nstream\nicc\nendstream"}},
       grey, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto doc = open_bytes(image_pages_pdf({c.image}, c.extra));
    ASSERT_TRUE(doc);
    const fs::path out = dir_ / "pages";
    // Every case writes under the name Im0, so the previous case's file must be gone before the
    // files are counted.
    fs::remove_all(out);
    auto pages = extract_pages_with_images_with_document(doc, ExtractOptions(), out);
    ASSERT_TRUE(pages.has_value()) << pages.error().message();
    const auto files = files_in(out);
    ASSERT_EQ(files.size(), 1u);
    // No reference picture here: the file must hold the expected bytes unchanged, which for the
    // fax data means still encoded.
    if (c.written_as.empty()) {
      EXPECT_EQ(files[0].first, "Im0_1.bin");
      EXPECT_EQ(files[0].second, c.samples);
      continue;
    }
    EXPECT_EQ(files[0].first, "Im0_1.bmp");
    const fs::path reference_dir = dir_ / "reference";
    fs::remove_all(reference_dir);
    ImageWriter reference = *ImageWriter::create(reference_dir);
    // The empty dictionary names no filter, so the samples are taken as they are. Using the name
    // Im0 with a new writer gives the reference the same file name, Im0_1.bmp, which lets the next
    // check compare names and contents together.
    ASSERT_TRUE(reference.export_image("Im0", PDFStream(Dict(), bytes(c.samples)),
                                       c.reference_size, c.reference_bits, c.written_as));
    EXPECT_EQ(files, files_in(reference_dir));
  }
}

}  // namespace
}  // namespace kordune
