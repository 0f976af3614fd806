// A word of the table finder: characters read together along one direction.
#pragma once

#include <string>

#include "core/layout/table/table_settings.h"

namespace kordune::table {

struct WordObj {
  std::string text;  // ligature-expanded texts of its characters (bidi-reordered by default)
  double x0 = 0.0;
  double x1 = 0.0;
  double top = 0.0;
  double bottom = 0.0;
  double doctop = 0.0;
  double width = 0.0;
  double height = 0.0;
  bool upright = true;
  TextDir direction = TextDir::Ltr;  // the direction its characters were read in
};

}  // namespace kordune::table
