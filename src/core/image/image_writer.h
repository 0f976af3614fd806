// ImageWriter: writes the images of PDF pages as files into one directory. The stream's filters
// and the image's facts decide the format: JPEG and JPEG 2000 data as stored, a stand-alone
// JBIG2 file, a BMP picture of plain 1-bit, grey or RGB samples, or the bytes as they are. Files
// are named "<sanitised name>_<n><extension>", n counting every file the writer has named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/stream_decoder.h"
#include "core/model/object.h"
#include "core/result.h"

namespace kordune {

// What the caller knows of an image's pixel size; either side may be unknown.
struct ImageSrcSize {
  std::optional<std::int32_t> width;
  std::optional<std::int32_t> height;
};

// A file name the writer has chosen, and where it goes.
struct ImagePath {
  std::string name;  // the sanitised image name
  std::uint64_t seq = 0;
  std::filesystem::path path;
};

class ImageWriter {
 public:
  // The largest decoded size accepted, and the expected size above which an image that is not
  // JPEG, JPEG 2000 or JBIG2 data is written raw without decoding.
  static constexpr std::size_t kMaxDecodedSize = std::size_t{1} << 28;

  // Creates `outdir` with every missing parent (an existing directory is accepted); Io when that
  // fails.
  static Result<ImageWriter> create(std::filesystem::path outdir);

  // Writes the image of `stream` (its attributes and raw, still encoded bytes) as one file and
  // returns that file's name. `colorspace` lists the names of its colour space: CalGray counts
  // as grey and CalRGB as RGB, Lab as three components, an indexed space as one (palette
  // indices, never a picture). Samples a few bytes longer than the image needs are cut to size;
  // data whose last filter stays applied (CCITT fax, unknown filters) is written as it is, never
  // as a picture. Decoding errors, a second JBIG2 globals stream and file errors end the call
  // without a file (a name may have been used up); a file cut short by a failed write is
  // removed. Running out of memory throws std::bad_alloc, likewise without a file.
  Result<std::string> export_image(std::string_view name, const PDFStream& stream,
                                   const ImageSrcSize& srcsize, std::int32_t bits,
                                   std::span<const std::string> colorspace);

  // Writes `bytes` under the next file name for `name` and `extension` (".jpg" and so on).
  Result<std::string> write_and_return_filename(std::string_view name,
                                                std::string_view extension,
                                                std::span<const std::uint8_t> bytes);

  // Takes the next sequence number for a file of that name.
  ImagePath next_path(std::string_view name, std::string_view extension);

  // The stream's filters with their decode parameters, in order. Names and dictionaries are
  // borrowed from `stream`.
  static std::vector<FilterStep> get_filters(const PDFStream& stream);

  const std::filesystem::path& outdir() const { return outdir_; }
  std::uint64_t seq() const { return seq_; }

 private:
  explicit ImageWriter(std::filesystem::path outdir) : outdir_(std::move(outdir)) {}

  Result<std::string> export_jbig2(std::string_view name, std::span<const FilterStep> filters,
                                   std::span<const std::uint8_t> image);
  Result<std::string> export_samples(std::string_view name, const ImageSrcSize& srcsize,
                                     std::int32_t bits, std::span<const std::string> colorspace,
                                     std::span<const std::uint8_t> data);
  static std::string file_name(const ImagePath& target);

  std::filesystem::path outdir_;
  std::uint64_t seq_ = 0;
};

}  // namespace kordune
