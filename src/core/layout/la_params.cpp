/*
 * Builds a parameter set from the given values, testing only the reading-order weight, so an
 * absent weight passes and a rejected one yields an error instead of a set.
 */
#include "core/layout/la_params.h"

namespace kordune {

Result<LAParams> LAParams::create(double line_overlap, double char_margin, double line_margin,
                                  double word_margin, std::optional<double> boxes_flow,
                                  bool detect_vertical, bool all_texts) {
  // Written so that NaN fails the test.
  if (boxes_flow && !(*boxes_flow >= -1.0 && *boxes_flow <= 1.0)) {
    return fail(PdfError::invalid_argument(
        "boxes_flow should be None, or a number between -1 and +1"));
  }
  // Values bind by position, so their order must follow the field declarations; two swapped
  // doubles would still compile.
  return LAParams{line_overlap, char_margin,     line_margin, word_margin,
                  boxes_flow,   detect_vertical, all_texts};
}

}  // namespace kordune
