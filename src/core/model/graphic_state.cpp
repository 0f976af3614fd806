#include "core/model/graphic_state.h"

namespace kordune {
namespace {

PDFColorSpace device_gray() {
  // The table always holds DeviceGray; the fallback only guards against that changing.
  if (const PDFColorSpace* cs = lookup_predefined_colorspace("DeviceGray")) return *cs;
  return PDFColorSpace{"DeviceGray", 1};
}

}  // namespace

PDFGraphicState::PDFGraphicState()
    : scolor(Color::gray(0.0)), scs(device_gray()), ncolor(Color::gray(0.0)), ncs(scs) {}

}  // namespace kordune
