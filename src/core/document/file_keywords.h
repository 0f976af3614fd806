// The keywords that end a stream's data, an object and a file, as the scan and the stream-end
// rule look for them: one set, so that files joined in a unity batch see one definition.
#pragma once

#include <string_view>

namespace kordune::file_keywords {

inline constexpr std::string_view kEndstream = "endstream";
inline constexpr std::string_view kEndobj = "endobj";
inline constexpr std::string_view kFileStart = "%PDF-";
inline constexpr std::string_view kFileEnd = "%%EOF";
inline constexpr std::string_view kStartxref = "startxref";
inline constexpr std::string_view kTrailer = "trailer";

}  // namespace kordune::file_keywords
