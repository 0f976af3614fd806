// Inline images: a "BI" ... "ID" ... "EI" sequence, which the content parser delivers as one
// token, becomes a one-unit figure holding an image stream named "inline0", "inline1", ...
#pragma once

#include <string>

#include "core/interp/content_token.h"
#include "core/interp/interpreter_state.h"
#include "core/interp/pdf_device.h"
#include "core/model/object.h"

namespace kordune::ops {

// The image as a stream: the abbreviated keys expanded (BPC, CS, DP, F, H, IM, W; other keys as
// written), values converted to objects (a keyword becomes null; arrays keep their numbers,
// booleans, names and strings; dictionaries turn other values into null), and the data as raw
// bytes.
PDFStream inline_image_stream(InlineImage image);

// The next inline image's name; the count runs on across forms and pages.
std::string next_inline_image_name(InterpreterContext& cx);

// The caller empties the operand stack afterwards, as after an operator.
template <class Device>
void do_inline_image(InterpreterContext& cx, Device& device, InlineImage image) {
  const PDFStream stream = inline_image_stream(std::move(image));
  const std::string name = next_inline_image_name(cx);
  device.begin_figure(name, FigureBox{0.0, 0.0, 1.0, 1.0}, Matrix::identity());
  device.render_image(name, stream);
  device.end_figure(name);
}

}  // namespace kordune::ops
