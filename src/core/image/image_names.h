// Names the image exporter compares and makes: filter and colour-space names (whole names,
// ASCII case ignored where the format allows it) and the file-name stem of an image.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kordune::image {

// Whole-name comparison ignoring the case of ASCII letters.
bool name_is(std::string_view name, std::string_view expected);

// DCTDecode or DCT; JPXDecode or JPX; JBIG2Decode only.
bool is_dct_decode(std::string_view filter_name);
bool is_jpx_decode(std::string_view filter_name);
bool is_jbig2_decode(std::string_view filter_name);

// Colour-space families. Grey: "G" in any case, "DeviceGray" or "CalGray"; RGB: "RGB" in any
// case, "DeviceRGB" or "CalRGB"; CMYK: "CMYK" in any case or "DeviceCMYK". The calibrated
// spaces hold the same samples as their device spaces.
bool is_grey_name(std::string_view colorspace);
bool is_rgb_name(std::string_view colorspace);
bool is_cmyk_name(std::string_view colorspace);
// "Lab": three components, which no BMP shows.
bool is_lab_name(std::string_view colorspace);
// "Indexed", or its inline-image abbreviation "I".
bool is_indexed_name(std::string_view colorspace);

// Whether any of `names` passes `test`.
bool any_name(std::span<const std::string> names, bool (*test)(std::string_view));

// The components of one sample of an image whose colour space has these names: 1 for an
// indexed space (palette indices, whatever its base), else 4 for CMYK, 3 for RGB or Lab, else 1.
std::size_t sample_components(std::span<const std::string> colorspace);

// ASCII letters and digits stay, every other character (a UTF-8 sequence, or a byte that is not
// part of one) becomes one "_"; an empty result becomes "image".
std::string sanitize_image_name(std::string_view name);

}  // namespace kordune::image
