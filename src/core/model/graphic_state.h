// PDFGraphicState: the graphics state the page interpreter changes and hands to devices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/color.h"
#include "core/model/color_space.h"
#include "core/model/shared_value.h"

namespace kordune {

struct PDFGraphicState {
  // A new state: line width 0.0 (not PDF's 1.0), no cap, join, miter limit, dash, intent or
  // flatness, and gray 0.0 in DeviceGray for stroking and filling.
  PDFGraphicState();

  // Copies share the immutable parts (dash list, intent, pattern names and bases), so a copy
  // costs the same whatever their length; the colour spaces' names are short and copied.
  PDFGraphicState copy() const { return *this; }

  double linewidth = 0.0;
  std::optional<std::int32_t> linecap;
  std::optional<std::int32_t> linejoin;
  std::optional<double> miterlimit;
  // (dash lengths, phase)
  std::optional<std::pair<SharedValue<std::vector<double>>, double>> dash;
  std::optional<SharedValue<std::string>> intent;
  std::optional<double> flatness;
  Color scolor;
  PDFColorSpace scs;
  Color ncolor;
  PDFColorSpace ncs;

  friend bool operator==(const PDFGraphicState&, const PDFGraphicState&) = default;
};

}  // namespace kordune
