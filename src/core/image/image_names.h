// Names the image exporter compares and makes: filter and colour-space names (whole names,
// ASCII case ignored where the format allows it) and the file-name stem of an image.
#pragma once

#include <string>
#include <string_view>

namespace kordune::image {

// Whole-name comparison ignoring the case of ASCII letters.
bool name_is(std::string_view name, std::string_view expected);

// DCTDecode or DCT; JPXDecode or JPX; JBIG2Decode only.
bool is_dct_decode(std::string_view filter_name);
bool is_jpx_decode(std::string_view filter_name);
bool is_jbig2_decode(std::string_view filter_name);

// "G" in any case or exactly "DeviceGray"; likewise "RGB"/"DeviceRGB" and "CMYK"/"DeviceCMYK".
bool is_grey_name(std::string_view colorspace);
bool is_rgb_name(std::string_view colorspace);
bool is_cmyk_name(std::string_view colorspace);
// "Indexed", or its inline-image abbreviation "I".
bool is_indexed_name(std::string_view colorspace);

// ASCII letters and digits stay, every other character (a UTF-8 sequence, or a byte that is not
// part of one) becomes one "_"; an empty result becomes "image".
std::string sanitize_image_name(std::string_view name);

}  // namespace kordune::image
