// Predictors undo the per-row differencing some encoders apply before compressing image and
// cross-reference data: the PNG filters (a filter-type byte starts every row) and the TIFF
// horizontal predictor. Neither allocates more than its input.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/model/dict.h"
#include "core/model/object.h"

namespace kordune {

// The integers of a decode-parameter dictionary. A value that is not an integer counts as absent.
struct PredictorParams {
  std::int64_t predictor = 1;
  std::int64_t colors = 1;
  std::int64_t bits_per_component = 8;
  std::int64_t columns = 1;

  // Reads /Predictor, /Colors, /BitsPerComponent and /Columns; values are not resolved.
  static PredictorParams from_dict(const Dict& parms);
  // 10 and above, or negative: the PNG filters.
  bool is_png() const { return predictor >= 10 || predictor < 0; }
  bool is_tiff() const { return predictor == 2; }
};

// PNG predictor: rows of one type byte plus ceil(colors * bpc * columns / 8) bytes. A trailing
// partial row is dropped; parameters that allow no complete row give an empty result.
std::vector<std::uint8_t> apply_png_predictor(std::span<const std::uint8_t> data,
                                              const PredictorParams& params);

// The Paeth choice among left, up and upper-left.
std::uint8_t paeth_predictor(std::uint8_t left, std::uint8_t up, std::uint8_t upper_left);

// TIFF predictor 2: each component is stored as its difference from the same component of the
// pixel to its left. Handles 1, 2, 4, 8 and 16 bits per component; other depths and malformed
// parameters leave the data unchanged. A trailing partial row is kept as it is.
std::vector<std::uint8_t> apply_tiff_predictor(std::vector<std::uint8_t> data,
                                               const PredictorParams& params);

// Applies whichever predictor `parms` asks for (none, PNG or TIFF) to `data`.
std::vector<std::uint8_t> apply_predictor(std::vector<std::uint8_t> data, const Dict& parms);

}  // namespace kordune
