#include "core/image/image_writer.h"

#include <algorithm>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "core/codec/jbig2.h"
#include "core/image/bmp_writer.h"
#include "core/image/image_names.h"
#include "core/image/limited_decode.h"
#include "core/image/output_file.h"

namespace kordune {

using image::any_name;
using image::DecodedBytes;

namespace {

// The size of the plain samples, when the caller's facts allow knowing it.
std::optional<std::size_t> expected_size(const ImageSrcSize& srcsize, std::int32_t bits,
                                         std::span<const std::string> colorspace) {
  if (!srcsize.width || !srcsize.height) return std::nullopt;
  if (bits < 1 || *srcsize.width < 1 || *srcsize.height < 1) return std::nullopt;
  const auto width = static_cast<std::size_t>(*srcsize.width);
  const auto height = static_cast<std::size_t>(*srcsize.height);
  std::size_t size = 0;
  if (bits == 1) {
    if (__builtin_mul_overflow((width + 7) / 8, height, &size)) return std::nullopt;
    return size;
  }
  if (bits != 8) return std::nullopt;
  const std::size_t components = image::sample_components(colorspace);
  if (__builtin_mul_overflow(width, height, &size) ||
      __builtin_mul_overflow(size, components, &size)) {
    return std::nullopt;
  }
  return size;
}

// PNG predictors add one filter-type byte per row (the TIFF predictor is counted alike).
bool has_row_predictor(std::span<const FilterStep> filters) {
  return std::any_of(filters.begin(), filters.end(), [](const FilterStep& f) {
    const PDFObject* value = f.parms != nullptr ? f.parms->get("Predictor") : nullptr;
    const std::int64_t* predictor = value != nullptr ? value->int_if() : nullptr;
    return predictor != nullptr && (*predictor == 2 || *predictor >= 10);
  });
}

// Decoded samples may end in a few stray bytes (a trailing newline inside the compressed data),
// which are cut off. More than this is no stray tail but a sign of a misread image (a wrong
// component count), whose samples cut to size would make a wrong picture.
std::size_t stray_allowance(std::size_t expected) { return expected / 16 + 16; }

std::size_t saturating_add(std::size_t a, std::size_t b) {
  std::size_t total = 0;
  return __builtin_add_overflow(a, b, &total) ? std::numeric_limits<std::size_t>::max() : total;
}

std::size_t decode_limit(std::optional<std::size_t> expected, std::size_t extra) {
  if (!expected) return ImageWriter::kMaxDecodedSize;
  return std::min(saturating_add(*expected, extra), ImageWriter::kMaxDecodedSize);
}

// Cuts stray trailing bytes off decoded samples; more than the allowance fails as the limit does.
Result<void> cut_stray_bytes(DecodedBytes& samples, std::size_t expected) {
  if (samples.size() <= expected) return {};
  const std::size_t allowed = saturating_add(expected, stray_allowance(expected));
  if (samples.size() > allowed) return fail(image::exceeds_expected_size(samples.size(), allowed));
  samples.truncate(expected);
  return {};
}

const Dict* dict_of(const PDFObject& value) { return value.dict_if(); }

}  // namespace

Result<ImageWriter> ImageWriter::create(std::filesystem::path outdir) {
  std::error_code error;
  std::filesystem::create_directories(outdir, error);
  if (error) return fail(PdfError::io_from_errno(error.value()));
  return ImageWriter(std::move(outdir));
}

std::vector<FilterStep> ImageWriter::get_filters(const PDFStream& stream) {
  std::vector<const PDFObject*> names;
  if (const PDFObject* filter = stream.get("Filter")) {
    if (filter->name_if() != nullptr) {
      names.push_back(filter);
    } else if (const PDFObject::Array* items = filter->array_if()) {
      for (const PDFObject& item : *items) names.push_back(&item);
    }
  }
  std::vector<const Dict*> params;
  if (const PDFObject* parms = stream.get("DecodeParms")) {
    if (const Dict* dict = parms->dict_if()) {
      params.push_back(dict);
    } else if (const PDFObject::Array* items = parms->array_if()) {
      for (const PDFObject& item : *items) params.push_back(dict_of(item));
    }
  }
  std::vector<FilterStep> filters;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string* name = names[i]->name_if();
    if (name == nullptr) continue;  // still takes its parameter position
    const Dict* parms = nullptr;
    if (params.size() == 1 && names.size() > 1) {
      parms = params[0];
    } else if (i < params.size()) {
      parms = params[i];
    }
    filters.push_back(FilterStep{*name, parms});
  }
  return filters;
}

ImagePath ImageWriter::next_path(std::string_view name, std::string_view extension) {
  ImagePath out;
  out.name = image::sanitize_image_name(name);
  out.seq = ++seq_;
  out.path = outdir_ / fmt::format("{}_{}{}", out.name, out.seq, extension);
  return out;
}

Result<std::string> ImageWriter::write_and_return_filename(std::string_view name,
                                                           std::string_view extension,
                                                           std::span<const std::uint8_t> bytes) {
  const ImagePath target = next_path(name, extension);
  KD_TRY_VOID(image::write_file(target.path, bytes));
  return file_name(target);
}

std::string ImageWriter::file_name(const ImagePath& target) {
  // Sanitised names and the extensions are ASCII, so the file name is valid text as it stands.
  return target.path.filename().string();
}

Result<std::string> ImageWriter::export_image(std::string_view name, const PDFStream& stream,
                                              const ImageSrcSize& srcsize, std::int32_t bits,
                                              std::span<const std::string> colorspace) {
  const std::vector<FilterStep> filters = get_filters(stream);
  const std::string_view deciding = filters.empty() ? std::string_view() : filters.back().name;
  const bool image_codec = !filters.empty() && image::is_image_codec(deciding);
  // Plain samples once every filter is undone; a last filter left applied (CCITT fax data, an
  // unknown filter) leaves encoded data, which no picture can show.
  const bool samples = filters.empty() || image::is_undone_filter(deciding);
  const std::optional<std::size_t> expected = expected_size(srcsize, bits, colorspace);
  const bool too_large = expected && *expected > kMaxDecodedSize;
  if (too_large && !image_codec) {
    return write_and_return_filename(name, ".bin", stream.get_rawdata());
  }
  // The sample size says nothing about how large encoded data may be, so only the general cap
  // applies in front of an image codec or a filter left applied.
  std::size_t limit = kMaxDecodedSize;
  if (samples && expected) {
    const std::size_t overhead =
        has_row_predictor(filters) && srcsize.height && *srcsize.height > 0
            ? static_cast<std::size_t>(*srcsize.height)
            : 0;
    limit = decode_limit(expected, saturating_add(overhead, stray_allowance(*expected)));
  }
  DecodedBytes decoded =
      KD_TRY(image::decode_image_data(stream.get_rawdata(), filters, limit));
  if (image_codec && image::is_dct_decode(deciding)) {
    return write_and_return_filename(name, ".jpg", decoded.view());
  }
  if (image_codec && image::is_jpx_decode(deciding)) {
    return write_and_return_filename(name, ".jp2", decoded.view());
  }
  if (image_codec) return export_jbig2(name, filters, decoded.view());
  if (!samples) return write_and_return_filename(name, ".bin", decoded.view());
  // Data stored without filters was never decoded, so no limit applies to it: the picture takes
  // the samples it needs. Decoded data longer than the allowance is a misread image.
  if (expected && !filters.empty()) KD_TRY_VOID(cut_stray_bytes(decoded, *expected));
  return export_samples(name, srcsize, bits, colorspace, decoded.view());
}

Result<std::string> ImageWriter::export_jbig2(std::string_view name,
                                              std::span<const FilterStep> filters,
                                              std::span<const std::uint8_t> image) {
  std::vector<const PDFStream*> globals;
  for (const FilterStep& filter : filters) {
    if (!image::is_jbig2_decode(filter.name) || filter.parms == nullptr) continue;
    const PDFObject* value = filter.parms->get("JBIG2Globals");
    if (const PDFStream* stream = value != nullptr ? value->stream_if() : nullptr) {
      globals.push_back(stream);
    }
  }
  if (globals.size() > 1) {
    return fail(PdfError::invalid_argument(
        "There should never be more than one JBIG2Globals associated with a JBIG2 embedded "
        "image"));
  }
  DecodedBytes shared{std::span<const std::uint8_t>()};
  if (!globals.empty()) {
    shared = KD_TRY(image::decode_image_data(globals[0]->get_rawdata(), get_filters(*globals[0]),
                                             kMaxDecodedSize));
    const std::span<const std::uint8_t> bytes = shared.view();
    const auto kept = std::find_if(bytes.rbegin(), bytes.rend(), [](std::uint8_t b) {
      return b != '\n';
    });
    shared.truncate(static_cast<std::size_t>(bytes.rend() - kept));
  }
  // The globals' segments and the image's are read as one sequence and written straight to the
  // file, segment by segment: nothing holds a second copy of either.
  const ImagePath target = next_path(name, ".jb2");
  image::OutputFile file = KD_TRY(image::OutputFile::create(target.path));
  Jbig2FileWriter writer(
      [&file](std::span<const std::uint8_t> bytes) { return file.write(bytes); });
  KD_TRY_VOID(writer.write_header());
  Jbig2StreamReader reader(shared.view(), image);
  Jbig2Segment segment;
  Jbig2Data data;
  while (reader.next_segment(segment, data)) KD_TRY_VOID(writer.write_segment(segment, data));
  KD_TRY(writer.finish(true));
  KD_TRY_VOID(file.close());
  return file_name(target);
}

Result<std::string> ImageWriter::export_samples(std::string_view name,
                                                const ImageSrcSize& srcsize, std::int32_t bits,
                                                std::span<const std::string> colorspace,
                                                std::span<const std::uint8_t> data) {
  const bool sized = srcsize.width && srcsize.height && *srcsize.width >= 1 && *srcsize.height >= 1;
  // Palette indices are not grey levels: an indexed image keeps its bytes as they are.
  if (sized && !any_name(colorspace, image::is_indexed_name)) {
    const std::int32_t width = *srcsize.width, height = *srcsize.height;
    image::BmpSaveArgs bmp{outdir_, std::string(name), 0, width, height, 1, data};
    std::size_t row = 0;
    if (bits == 1) {
      bmp.bits = 1;
      row = (static_cast<std::size_t>(width) + 7) / 8;
    } else if (bits == 8 && any_name(colorspace, image::is_grey_name)) {
      bmp.bits = 8;
      row = static_cast<std::size_t>(width);
    } else if (bits == 8 && any_name(colorspace, image::is_rgb_name)) {
      bmp.bits = 24;
      bmp.bytes_per_pixel = 3;
      row = 3 * static_cast<std::size_t>(width);
    }
    // Missing rows would be written as zeros; a few bytes declaring a huge image must not fill
    // the disk, so data shorter than half the picture is kept as it is.
    const std::size_t needed = row * static_cast<std::size_t>(height);
    if (bmp.bits != 0 && data.size() * 2 >= needed) return image::save_bmp(seq_, bmp);
  }
  return write_and_return_filename(name, ".bin", data);
}

}  // namespace kordune
