#include "core/image/image_writer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "core/codec/jbig2.h"
#include "image/image_test_util.h"
#include "support/hex.h"

namespace kordune {
namespace {

using testing::bytes_of;
using testing::dict;
using testing::hex;
using testing::name;
using testing::names;
using testing::read_file;
using testing::TempDir;
using testing::unhex;
using testing::zlib_compress;

namespace fs = std::filesystem;

PDFObject num(std::int64_t v) { return PDFObject(v); }

ImageWriter writer(const TempDir& dir) { return *ImageWriter::create(dir.path()); }

std::string must(const Result<std::string>& r) {
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
  return r.value_or("(failed)");
}

std::string export_image(ImageWriter& w, const PDFStream& stream, ImageSrcSize size,
                         std::int32_t bits, std::vector<std::string> colorspace,
                         std::string_view image_name = "Im0") {
  return must(w.export_image(image_name, stream, size, bits, colorspace));
}

// A pretend JPEG: the writer never looks inside it.
std::vector<std::uint8_t> jpeg_bytes(std::size_t size) {
  std::vector<std::uint8_t> out = unhex("ffd8ffe0");
  for (std::size_t i = out.size(); i < size; ++i) out.push_back(static_cast<std::uint8_t>(i * 7));
  return out;
}

TEST(ImageWriterTest, CreatesTheDirectoryChain) {
  TempDir dir;
  Result<ImageWriter> w = ImageWriter::create(dir / "a/b/c");
  ASSERT_TRUE(w.has_value());
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(ImageWriter::create(dir / "a/b/c").has_value());  // exists already
  fs::path file = dir / "plain";
  std::ofstream(file) << "x";
  Result<ImageWriter> bad = ImageWriter::create(file / "sub");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().kind(), PdfError::Kind::Io);
}

TEST(ImageWriterTest, FiltersPairWithTheirParameters) {
  const Dict p1 = dict({{"K", num(-1)}});
  struct Case {
    PDFObject filter;
    std::optional<PDFObject> parms;
    std::vector<std::pair<std::string, bool>> expected;  // name, has parameters
  };
  const Case cases[] = {
      {name("FlateDecode"), std::nullopt, {{"FlateDecode", false}}},
      {name("FlateDecode"), PDFObject(p1), {{"FlateDecode", true}}},
      // One parameter dictionary for several filters serves each of them.
      {names({"A85", "Fl"}), PDFObject(p1), {{"A85", true}, {"Fl", true}}},
      {names({"A85", "Fl"}), PDFObject(PDFObject::Array{PDFObject(), PDFObject(p1)}),
       {{"A85", false}, {"Fl", true}}},
      // An element that is not a name is dropped but keeps its parameter position.
      {PDFObject(PDFObject::Array{num(3), name("Fl")}),
       PDFObject(PDFObject::Array{PDFObject(p1), PDFObject()}), {{"Fl", false}}},
      {num(3), PDFObject(p1), {}},
      {PDFObject(PDFObjRef{1, 0}), std::nullopt, {}},
  };
  for (const Case& c : cases) {
    Dict attrs = dict({{"Filter", c.filter}});
    if (c.parms) attrs.set("DecodeParms", *c.parms);
    const PDFStream stream(std::move(attrs), std::vector<std::uint8_t>{});
    std::vector<FilterStep> filters = ImageWriter::get_filters(stream);
    ASSERT_EQ(filters.size(), c.expected.size());
    for (std::size_t i = 0; i < filters.size(); ++i) {
      EXPECT_EQ(filters[i].name, c.expected[i].first);
      EXPECT_EQ(filters[i].parms != nullptr, c.expected[i].second);
    }
  }
}

// Mended: the filters in front of an image codec are decoded under the general cap only, so a
// JPEG larger than the image's raw sample size is still written as JPEG.
TEST(ImageWriterTest, SmallJpegBehindFlateIsWrittenAsJpeg) {
  TempDir dir;
  ImageWriter w = writer(dir);
  const std::vector<std::uint8_t> jpeg = jpeg_bytes(700);  // an 8 x 8 RGB image has 192 bytes
  const PDFStream stream(dict({{"Filter", names({"FlateDecode", "DCTDecode"})}}),
                         zlib_compress(jpeg));
  const std::string file = export_image(w, stream, {8, 8}, 8, {"DeviceRGB"});
  EXPECT_EQ(file, "Im0_1.jpg");
  EXPECT_EQ(read_file(dir / file), jpeg);
}

TEST(ImageWriterTest, CodecDataIsWrittenAsStored) {
  TempDir dir;
  ImageWriter w = writer(dir);
  const std::vector<std::uint8_t> data = jpeg_bytes(100);
  struct Case {
    const char* filter;
    const char* extension;
  };
  for (const Case& c : {Case{"DCTDecode", ".jpg"}, Case{"DCT", ".jpg"}, Case{"JPXDecode", ".jp2"},
                        Case{"jpx", ".jp2"}}) {
    const PDFStream stream(dict({{"Filter", name(c.filter)}}), data);
    // Without a size, and even when the sample size is above the limit.
    for (ImageSrcSize size : {ImageSrcSize{}, ImageSrcSize{30000, 30000}}) {
      const std::string file = export_image(w, stream, size, 8, {"DeviceRGB"});
      EXPECT_TRUE(file.ends_with(c.extension)) << file;
      EXPECT_EQ(read_file(dir / file), data);
    }
  }
  // Numbering runs across all formats.
  EXPECT_EQ(w.seq(), 8u);
  EXPECT_TRUE(fs::exists(dir / "Im0_8.jp2"));
}

TEST(ImageWriterTest, DeciderIsTheLastFilter) {
  TempDir dir;
  ImageWriter w = writer(dir);
  // [DCTDecode, FlateDecode]: decoding stops at DCTDecode, the deciding filter is FlateDecode,
  // so the still encoded bytes go out as samples or raw data.
  const std::vector<std::uint8_t> data = jpeg_bytes(12);
  const PDFStream stream(dict({{"Filter", names({"DCTDecode", "FlateDecode"})}}), data);
  EXPECT_EQ(export_image(w, stream, {2, 2}, 8, {"DeviceRGB"}), "Im0_1.bmp");
  EXPECT_EQ(export_image(w, stream, {}, 8, {"DeviceRGB"}), "Im0_2.bin");
  EXPECT_EQ(read_file(dir / "Im0_2.bin"), data);
}

TEST(ImageWriterTest, SamplesBecomeBmpOrRawFiles) {
  TempDir dir;
  ImageWriter w = writer(dir);
  const PDFStream four(Dict(), std::vector<std::uint8_t>{1, 2, 3, 4});
  const PDFStream twelve(Dict(), std::vector<std::uint8_t>(12, 9));
  struct Case {
    const PDFStream& stream;
    ImageSrcSize size;
    std::int32_t bits;
    std::vector<std::string> colorspace;
    const char* extension;
    std::uint64_t file_size;
  };
  const Case cases[] = {
      {four, {2, 2}, 1, {}, ".bmp", 62 + 8},
      {four, {2, 2}, 8, {"DeviceGray"}, ".bmp", 1078 + 8},
      {four, {2, 2}, 8, {"g"}, ".bmp", 1078 + 8},
      // Grey wins over RGB.
      {four, {2, 2}, 8, {"DeviceGray", "DeviceRGB"}, ".bmp", 1078 + 8},
      {twelve, {2, 2}, 8, {"DeviceRGB"}, ".bmp", 54 + 16},
      {twelve, {2, 2}, 8, {"rgb"}, ".bmp", 54 + 16},
      // Neither grey nor RGB: the decoded bytes.
      {twelve, {1, 3}, 8, {"DeviceCMYK"}, ".bin", 12},
      {four, {2, 2}, 8, {"devicegray"}, ".bin", 4},  // only "G" ignores case
      {four, {2, 2}, 4, {"DeviceGray"}, ".bin", 4},
      {four, {0, 2}, 1, {}, ".bin", 4},
      {four, {2, -1}, 1, {}, ".bin", 4},
      {four, {std::nullopt, 2}, 1, {}, ".bin", 4},
  };
  for (const Case& c : cases) {
    const std::string file = export_image(w, c.stream, c.size, c.bits, c.colorspace);
    EXPECT_TRUE(file.ends_with(c.extension)) << file;
    EXPECT_EQ(fs::file_size(dir / file), c.file_size) << file;
  }
}

// Mended: palette indices are not grey levels, so indexed images keep their decoded bytes.
TEST(ImageWriterTest, IndexedImagesAreWrittenRaw) {
  TempDir dir;
  ImageWriter w = writer(dir);
  // Samples of the exact size: two bytes of 1-bit rows, four of 8-bit indices.
  for (const std::vector<std::uint8_t>& data :
       {std::vector<std::uint8_t>{0x40, 0x80}, std::vector<std::uint8_t>{0, 1, 2, 3}}) {
    const PDFStream stream(Dict(), data);
    const std::int32_t bits = data.size() == 2 ? 1 : 8;
    for (const char* indexed : {"Indexed", "I"}) {
      const std::string file = export_image(w, stream, {2, 2}, bits, {indexed, "DeviceGray"});
      EXPECT_TRUE(file.ends_with(".bin")) << file;
      EXPECT_EQ(read_file(dir / file), data);
    }
  }
}

// Mended: calibrated spaces hold the samples of their device spaces, Lab three components and
// an indexed space one (whatever its base); the Python caller's names get the same rules.
TEST(ImageWriterTest, ColourSpaceFamilies) {
  TempDir dir;
  ImageWriter w = writer(dir);
  std::vector<std::uint8_t> rgb(12);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(10 * i);
  const std::vector<std::uint8_t> grey = {1, 2, 3, 4};
  struct Case {
    std::vector<std::string> colorspace;
    const std::vector<std::uint8_t>& samples;
    std::vector<std::string> same_as;  // written as this colour space is, or empty for ".bin"
  };
  const Case cases[] = {
      {{"CalRGB"}, rgb, {"DeviceRGB"}},
      {{"CalGray"}, grey, {"DeviceGray"}},
      {{"ICCBased", "DeviceRGB"}, rgb, {"DeviceRGB"}},
      {{"ICCBased", "DeviceGray"}, grey, {"DeviceGray"}},
      {{"Lab"}, rgb, {}},
      {{"ICCBased", "DeviceCMYK"}, std::vector<std::uint8_t>(16, 7), {}},
      {{"Indexed", "DeviceRGB"}, grey, {}},
      {{"Indexed", "CalRGB"}, grey, {}},
  };
  for (const Case& c : cases) {
    const PDFStream stream(dict({{"Filter", name("FlateDecode")}}), zlib_compress(c.samples));
    const std::string file = export_image(w, stream, {2, 2}, 8, c.colorspace);
    const std::vector<std::uint8_t> written = read_file(dir / file);
    if (c.same_as.empty()) {
      EXPECT_TRUE(file.ends_with(".bin")) << file;
      EXPECT_EQ(written, c.samples) << file;
      continue;
    }
    const std::string reference =
        export_image(w, PDFStream(Dict(), c.samples), {2, 2}, 8, c.same_as, "Ref");
    EXPECT_TRUE(file.ends_with(".bmp")) << file;
    EXPECT_EQ(written, read_file(dir / reference)) << file;
  }
  // Three times the samples of a one-component image are no stray tail: the limit error stands
  // for a space whose family the names do not tell.
  std::vector<std::uint8_t> big(3 * 64 * 64, 5);
  const PDFStream misread(dict({{"Filter", name("FlateDecode")}}), zlib_compress(big));
  Result<std::string> r =
      w.export_image("Im0", misread, {64, 64}, 8, std::vector<std::string>{"ICCBased"});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "decode error: decoded data exceeds expected size (8192 > 4368)");
}

// Mended: samples followed by a few stray bytes (a newline inside the compressed data) are cut
// to the image's size; at most expected / 16 + 16 bytes are cut, with or without a predictor.
TEST(ImageWriterTest, StrayTrailingBytesAreCut) {
  TempDir dir;
  ImageWriter w = writer(dir);
  // A 1 x 1 mask whose data inflates to 00 0A: a one-pixel black BMP.
  const PDFStream mask(dict({{"Filter", name("FlateDecode")}}),
                       zlib_compress(std::vector<std::uint8_t>{0x00, 0x0A}));
  EXPECT_EQ(export_image(w, mask, {1, 1}, 1, {}), "Im0_1.bmp");
  EXPECT_EQ(read_file(dir / "Im0_1.bmp"),
            read_file(dir / export_image(w, PDFStream(Dict(), std::vector<std::uint8_t>{0}),
                                         {1, 1}, 1, {})));
  // 4 x 4 grey: 16 bytes and 17 stray ones are cut to the 16.
  std::vector<std::uint8_t> samples(16);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i);
  std::vector<std::uint8_t> longer = samples;
  longer.resize(16 + 17, 0x0A);
  const std::string cut = export_image(
      w, PDFStream(dict({{"Filter", name("FlateDecode")}}), zlib_compress(longer)), {4, 4}, 8,
      {"G"});
  const std::string exact = export_image(w, PDFStream(Dict(), samples), {4, 4}, 8, {"G"});
  EXPECT_EQ(read_file(dir / cut), read_file(dir / exact));
  // The same without filters; raw samples of an indexed image are written as stored.
  EXPECT_EQ(read_file(dir / export_image(w, PDFStream(Dict(), longer), {4, 4}, 8, {"G"})),
            read_file(dir / exact));
  EXPECT_EQ(read_file(dir / export_image(w, PDFStream(Dict(), longer), {4, 4}, 8, {"Indexed"})),
            longer);
  // PNG rows (one filter byte each) followed by a newline.
  std::vector<std::uint8_t> rows;
  for (std::size_t r = 0; r < 4; ++r) {
    rows.push_back(0);
    rows.insert(rows.end(), samples.begin() + 4 * r, samples.begin() + 4 * r + 4);
  }
  rows.push_back(0x0A);
  const PDFStream predicted(
      dict({{"Filter", name("FlateDecode")},
            {"DecodeParms", PDFObject(dict({{"Predictor", num(15)}, {"Columns", num(4)}}))}}),
      zlib_compress(rows));
  EXPECT_EQ(read_file(dir / export_image(w, predicted, {4, 4}, 8, {"G"})),
            read_file(dir / exact));
  // A TIFF predictor keeps every byte: 16 + 4 (one per row, its allowance) + 17 pass the
  // decoding, 20 stray bytes are too many after it.
  std::vector<std::uint8_t> tiff = samples;
  tiff.resize(16 + 20, 0);
  const PDFStream tiff_stream(
      dict({{"Filter", name("FlateDecode")},
            {"DecodeParms", PDFObject(dict({{"Predictor", num(2)}, {"Columns", num(4)}}))}}),
      zlib_compress(tiff));
  Result<std::string> r =
      w.export_image("Im0", tiff_stream, {4, 4}, 8, std::vector<std::string>{"G"});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "decode error: decoded data exceeds expected size (36 > 33)");
}

// Data stored without filters is never decoded, so its length is no sign of a misread image:
// however long it is, the picture takes the samples it needs. Decoded data keeps its limit.
TEST(ImageWriterTest, UnfilteredDataIsNeverRefusedForItsLength) {
  TempDir dir;
  ImageWriter w = writer(dir);
  std::vector<std::uint8_t> samples(16);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 9);
  const std::string exact = export_image(w, PDFStream(Dict(), samples), {4, 4}, 8, {"G"});
  std::vector<std::uint8_t> longer = samples;
  longer.resize(16 + 17 + 1, 0x0A);  // one past the stray-byte allowance
  std::vector<std::uint8_t> tripled;
  for (int copy = 0; copy < 3; ++copy) tripled.insert(tripled.end(), samples.begin(), samples.end());
  for (const std::vector<std::uint8_t>& data : {longer, tripled}) {
    const std::string file = export_image(w, PDFStream(Dict(), data), {4, 4}, 8, {"G"});
    EXPECT_TRUE(file.ends_with(".bmp")) << file;
    EXPECT_EQ(read_file(dir / file), read_file(dir / exact)) << data.size();
  }
  // A 1 x 1 mask: one byte of samples, a hundred stored.
  const std::string mask = export_image(
      w, PDFStream(Dict(), std::vector<std::uint8_t>(100, 0x80)), {1, 1}, 1, {});
  EXPECT_EQ(read_file(dir / mask),
            read_file(dir / export_image(w, PDFStream(Dict(), std::vector<std::uint8_t>{0x80}),
                                         {1, 1}, 1, {})));
  const std::size_t files = dir.file_count();
  Result<std::string> r = w.export_image(
      "Im0", PDFStream(dict({{"Filter", name("FlateDecode")}}), zlib_compress(tripled)), {4, 4},
      8, std::vector<std::string>{"G"});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "decode error: decoded data exceeds expected size (48 > 33)");
  EXPECT_EQ(dir.file_count(), files);
}

// Mended: data whose last filter the exporter leaves applied is no picture of the image: it is
// written as decoded so far, never as a BMP, and not held to the size of the samples.
TEST(ImageWriterTest, UndecodedDataIsWrittenRaw) {
  TempDir dir;
  ImageWriter w = writer(dir);
  std::vector<std::uint8_t> code(40);
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(3 * i + 1);
  struct Case {
    PDFObject filter;
    std::vector<std::uint8_t> raw;
  };
  const Case cases[] = {
      {name("CCITTFaxDecode"), code},
      {name("CCF"), code},
      {name("NoSuchDecode"), code},
      // Inflated first: 40 bytes where a 16 x 16 1-bit image has 32.
      {names({"FlateDecode", "CCITTFaxDecode"}), zlib_compress(code)},
  };
  for (const Case& c : cases) {
    const PDFStream stream(dict({{"Filter", c.filter}}), c.raw);
    const std::string file = export_image(w, stream, {16, 16}, 1, {"DeviceGray"});
    EXPECT_TRUE(file.ends_with(".bin")) << file;
    EXPECT_EQ(read_file(dir / file), code) << file;
  }
}

// Mended: a write that fails part-way removes its file; the export reports the error.
TEST(ImageWriterTest, FailedWriteLeavesNoFile) {
  TempDir dir;
  ImageWriter w = writer(dir);
  const PDFStream big(Dict(), std::vector<std::uint8_t>(256 * 1024, 0x55));
  const PDFStream grey(Dict(), std::vector<std::uint8_t>(512 * 512, 0x33));
  // Files may not grow past 100 KB here; a write past that fails with EFBIG instead of a signal.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 100 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Result<std::string> raw = w.export_image("Im0", big, {}, 8, std::vector<std::string>{});
  Result<std::string> bmp = w.export_image("Im1", grey, {512, 512}, 8,
                                           std::vector<std::string>{"DeviceGray"});
  Result<std::string> fits = w.export_image("Im2", PDFStream(Dict(), bytes_of("small")), {}, 8,
                                            std::vector<std::string>{});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  for (const Result<std::string>* r : {&raw, &bmp}) {
    ASSERT_FALSE(r->has_value());
    EXPECT_EQ(r->error().kind(), PdfError::Kind::Io);
  }
  EXPECT_EQ(fits.value_or(""), "Im2_3.bin");
  EXPECT_EQ(dir.file_count(), 1u);
}

// Mended: a few bytes declaring a huge image are not padded into a huge BMP.
TEST(ImageWriterTest, ShortDataIsNotPadded) {
  TempDir dir;
  ImageWriter w = writer(dir);
  const PDFStream stream(Dict(), std::vector<std::uint8_t>{1, 2, 3, 4});
  const std::string file = export_image(w, stream, {8, 1 << 28}, 1, {});
  EXPECT_EQ(file, "Im0_1.bin");
  EXPECT_EQ(fs::file_size(dir / file), 4u);
  // Exactly half of the picture is still padded into a BMP.
  const PDFStream half(Dict(), std::vector<std::uint8_t>(4, 0xFF));
  EXPECT_EQ(export_image(w, half, {8, 8}, 1, {}), "Im0_2.bmp");
  EXPECT_EQ(export_image(w, PDFStream(Dict(), std::vector<std::uint8_t>(3, 0)), {8, 8}, 1, {}),
            "Im0_3.bin");
}

TEST(ImageWriterTest, OversizedImagesAreWrittenRawWithoutDecoding) {
  TempDir dir;
  ImageWriter w = writer(dir);
  const std::vector<std::uint8_t> raw = unhex("789c0300000000");  // not even checked
  const PDFStream stream(dict({{"Filter", name("FlateDecode")}}), raw);
  EXPECT_EQ(export_image(w, stream, {20000, 20000}, 8, {"DeviceRGB"}), "Im0_1.bin");
  EXPECT_EQ(read_file(dir / "Im0_1.bin"), raw);
}

TEST(ImageWriterTest, DecodingIsLimitedByTheExpectedSize) {
  TempDir dir;
  ImageWriter w = writer(dir);
  // 4 x 4 grey: 16 bytes expected, and up to 16 / 16 + 16 = 17 stray bytes after them; 34
  // inflated bytes are too many.
  const PDFStream stream(dict({{"Filter", name("FlateDecode")}}),
                         zlib_compress(std::vector<std::uint8_t>(34, 1)));
  Result<std::string> r = w.export_image("Im0", stream, {4, 4}, 8, std::vector<std::string>{"G"});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "decode error: decoded data exceeds expected size (34 > 33)");
  EXPECT_EQ(dir.file_count(), 0u);
  // PNG predictors add one byte per row to the limit.
  std::vector<std::uint8_t> rows;
  for (int i = 0; i < 4; ++i) rows.insert(rows.end(), {0, 1, 2, 3, 4});
  const PDFStream predicted(
      dict({{"Filter", name("FlateDecode")},
            {"DecodeParms", PDFObject(dict({{"Predictor", num(15)}, {"Columns", num(4)}}))}}),
      zlib_compress(rows));
  EXPECT_EQ(export_image(w, predicted, {4, 4}, 8, {"G"}), "Im0_1.bmp");
  // Corrupt data fails too, and no file is written.
  const PDFStream corrupt(dict({{"Filter", name("FlateDecode")}}), bytes_of("garbage"));
  r = w.export_image("Im0", corrupt, {4, 4}, 8, std::vector<std::string>{"G"});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "decode error: FlateDecode error: incorrect header check");
  EXPECT_EQ(dir.file_count(), 1u);
}

TEST(ImageWriterTest, NamesAreSanitisedAndNumbered) {
  TempDir dir;
  ImageWriter w = writer(dir);
  const PDFStream stream(Dict(), std::vector<std::uint8_t>{1});
  struct Case {
    std::string_view name;
    const char* file;
  };
  const Case cases[] = {{"Im 1", "Im_1_1.bin"},
                        {"", "image_2.bin"},
                        {"Im\xC3\xA9", "Im__3.bin"},      // one two-byte letter, one "_"
                        {"a/../b", "a____b_4.bin"},
                        {"\xE2\x82\xAC!", "___5.bin"},    // a three-byte character and "!"
                        {"x\xFF", "x__6.bin"}};           // a byte that is not UTF-8
  for (const Case& c : cases) EXPECT_EQ(export_image(w, stream, {}, 8, {}, c.name), c.file);
}

// JBIG2 segments: a page-information segment and an immediate region for page 1.
constexpr std::string_view kPageInfo = "00000001" "30" "00" "01" "00000002" "abcd";
constexpr std::string_view kRegion = "00000002" "26" "00" "01" "00000001" "ef";
constexpr std::string_view kSymbols = "00000000" "00" "00" "00" "00000003" "010203";

std::vector<Jbig2Segment> jbig2_file_segments(const std::vector<std::uint8_t>& file) {
  EXPECT_GE(file.size(), 13u);
  EXPECT_EQ(hex(std::span(file).first(13)), "974a42320d0a1a0a0100000001");
  return *Jbig2StreamReader(std::span(file).subspan(13)).get_segments();
}

TEST(ImageWriterTest, Jbig2FilesWithAndWithoutGlobals) {
  TempDir dir;
  ImageWriter w = writer(dir);
  const PDFStream plain(dict({{"Filter", name("JBIG2Decode")}}),
                        unhex(std::string(kPageInfo) + std::string(kRegion)));
  std::string file = export_image(w, plain, {16, 16}, 1, {"DeviceGray"});
  EXPECT_EQ(file, "Im0_1.jb2");
  std::vector<Jbig2Segment> segments = jbig2_file_segments(read_file(dir / file));
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[2].flags.seg_type, kJbig2EndOfPage);
  EXPECT_EQ(segments[2].number, 3u);
  EXPECT_EQ(segments[3].flags.seg_type, kJbig2EndOfFile);
  EXPECT_EQ(segments[3].number, 4u);

  // The globals stream, Flate-compressed with trailing newlines, goes in front.
  const PDFStream globals(dict({{"Filter", name("FlateDecode")}}),
                          zlib_compress(unhex(std::string(kSymbols) + "0a0a")));
  const PDFObject parms(dict({{"JBIG2Globals", PDFObject(globals)}}));
  const PDFStream with_globals(
      dict({{"Filter", names({"FlateDecode", "JBIG2Decode"})},
            {"DecodeParms", PDFObject(PDFObject::Array{PDFObject(), parms})}}),
      zlib_compress(unhex(std::string(kPageInfo) + std::string(kRegion))));
  file = export_image(w, with_globals, {16, 16}, 1, {});
  EXPECT_EQ(file, "Im0_2.jb2");
  segments = jbig2_file_segments(read_file(dir / file));
  ASSERT_EQ(segments.size(), 5u);
  EXPECT_EQ(segments[0].number, 0u);
  EXPECT_EQ(hex(segments[0].raw_data), "010203");
  EXPECT_EQ(hex(segments[2].raw_data), "ef");
  EXPECT_EQ(segments[3].flags.seg_type, kJbig2EndOfPage);
}

TEST(ImageWriterTest, TwoJbig2GlobalsAreRefused) {
  TempDir dir;
  ImageWriter w = writer(dir);
  const PDFObject globals(PDFStream(Dict(), unhex(std::string(kSymbols))));
  const Dict parms = dict({{"JBIG2Globals", globals}});
  const PDFStream stream(dict({{"Filter", names({"JBIG2Decode", "JBIG2Decode"})},
                               {"DecodeParms", PDFObject(parms)}}),
                         unhex(std::string(kPageInfo)));
  Result<std::string> r = w.export_image("Im0", stream, {}, 1, {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "invalid argument: There should never be more than one JBIG2Globals associated with "
            "a JBIG2 embedded image");
  EXPECT_EQ(dir.file_count(), 0u);
}

// Mended: the globals stream is decoded under the same cap as everything else.
TEST(ImageWriterTest, Jbig2GlobalsAreDecodedUnderTheCap) {
  TempDir dir;
  ImageWriter w = writer(dir);
  std::vector<std::uint8_t> bomb;
  for (int i = 0; i < 2100000; ++i) bomb.insert(bomb.end(), {0x81, 0x00});  // 268.8 MB of zeros
  const PDFStream globals(dict({{"Filter", name("RunLengthDecode")}}), bomb);
  const PDFStream stream(
      dict({{"Filter", name("JBIG2Decode")},
            {"DecodeParms", PDFObject(dict({{"JBIG2Globals", PDFObject(globals)}}))}}),
      unhex(std::string(kPageInfo)));
  Result<std::string> r = w.export_image("Im0", stream, {}, 1, {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "decode error: decoded data exceeds expected size (268435457 > 268435456)");
}

// Mended: the writer never writes through a symbolic link at the target name; it replaces it.
TEST(ImageWriterTest, SymbolicLinksAreReplaced) {
  TempDir dir;
  ImageWriter w = writer(dir);
  const fs::path victim = dir / "victim";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, dir / "Im0_1.bin");
  fs::create_symlink(dir / "missing", dir / "Im0_2.bin");  // a dangling link
  const PDFStream stream(Dict(), bytes_of("new"));
  EXPECT_EQ(export_image(w, stream, {}, 8, {}), "Im0_1.bin");
  EXPECT_EQ(export_image(w, stream, {}, 8, {}), "Im0_2.bin");
  EXPECT_EQ(read_file(victim), bytes_of("keep"));
  EXPECT_FALSE(fs::exists(dir / "missing"));
  for (const char* file : {"Im0_1.bin", "Im0_2.bin"}) {
    EXPECT_FALSE(fs::is_symlink(dir / file));
    EXPECT_EQ(read_file(dir / file), bytes_of("new"));
  }
}

// The naming and overwrite behaviour stay: numbering is per writer, and existing files of the
// same name are replaced.
TEST(ImageWriterTest, WritersNumberIndependentlyAndOverwrite) {
  TempDir dir;
  ImageWriter first = writer(dir);
  ImageWriter second = writer(dir);
  EXPECT_EQ(export_image(first, PDFStream(Dict(), bytes_of("first, longer")), {}, 8, {}),
            "Im0_1.bin");
  EXPECT_EQ(export_image(second, PDFStream(Dict(), bytes_of("second")), {}, 8, {}), "Im0_1.bin");
  EXPECT_EQ(read_file(dir / "Im0_1.bin"), bytes_of("second"));
  // A failed write still uses its number.
  fs::create_directory(dir / "Im0_2.bin");
  Result<std::string> r = first.export_image("Im0", PDFStream(Dict(), bytes_of("x")), {}, 8,
                                             std::vector<std::string>{});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), PdfError::Kind::Io);
  EXPECT_EQ(export_image(first, PDFStream(Dict(), bytes_of("x")), {}, 8, {}), "Im0_3.bin");
}

}  // namespace
}  // namespace kordune
