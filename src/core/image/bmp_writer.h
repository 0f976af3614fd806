// Windows BMP pictures of plain samples: 1-bit (black and white palette), 8-bit grey (a palette
// of 256 greys) and 24-bit colour. Rows are stored bottom-up and padded to four bytes; missing
// rows and row tails are zero.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "core/result.h"

namespace kordune::image {

struct BmpSaveArgs {
  std::filesystem::path outdir;
  std::string name;
  std::int32_t bits = 0;  // 1, 8 or 24
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bytes_per_pixel = 0;     // 1 or 3
  std::span<const std::uint8_t> data;  // rows top-down; borrowed for the call
};

// The stored row length of a BMP: bits x width bits rounded up to whole bytes, then to four.
std::uint64_t bmp_line_size(std::int32_t bits, std::int32_t width);

// Writes "<sanitised name>_<seq + 1>.bmp" into the output directory, advancing `seq`, and returns
// that file name. Io when the file cannot be created or written; DecodeError "Invalid bits per
// pixel: <bits>" for a depth other than 1, 8 and 24 (the file is left empty).
Result<std::string> save_bmp(std::uint64_t& seq, const BmpSaveArgs& args);

}  // namespace kordune::image
