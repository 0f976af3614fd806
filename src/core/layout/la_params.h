// LAParams: the parameters of one layout analysis. A plain value, copied freely.
#pragma once

#include <optional>

#include "core/result.h"

namespace kordune {

struct LAParams {
  double line_overlap = 0.5;  // characters to lines: how much two must overlap vertically
  double char_margin = 2.0;   // characters to lines: the gap allowed, in character widths
  double line_margin = 0.5;   // lines to boxes: the gap allowed, in line heights
  double word_margin = 0.1;   // word spaces: the gap, in character sizes, that makes a space
  // The reading-order weight of boxes; absent orders boxes without a group hierarchy.
  std::optional<double> boxes_flow = 0.5;
  bool detect_vertical = false;  // whether vertical lines are looked for
  bool all_texts = false;        // carried; no analysis step reads it

  // The set with every field as given; fails with an invalid-argument error when boxes_flow is
  // present and not within -1 to +1 (NaN included). Nothing else is checked.
  static Result<LAParams> create(double line_overlap, double char_margin, double line_margin,
                                 double word_margin, std::optional<double> boxes_flow,
                                 bool detect_vertical, bool all_texts);

  friend bool operator==(const LAParams&, const LAParams&) = default;
};

}  // namespace kordune
