// PDFPageInterpreter::dispatch_operator: one switch over the keyword's variant. Included by
// page_interpreter.h only.
//
// An operator group lives in ops/<group>.{h,cpp} (handlers on the InterpreterContext) or, when
// it reports to the device, in a header of templates over the interpreter; it joins by adding
// its cases here. Keywords without a case (syntax and PostScript words, Unknown) change nothing:
// the caller empties the operand stack after every keyword.
#pragma once

namespace kordune {

template <PdfDeviceType Device>
void PDFPageInterpreter<Device>::dispatch_operator(const Keyword& keyword) {
  // clang-format off
  switch (keyword.id()) {
    // Graphics state.
    case KeywordId::Qq: do_q(); break;
    case KeywordId::Q: do_Q(); break;
    case KeywordId::Cm: do_cm(); break;
    case KeywordId::Ww: ops::do_w(*this); break;
    case KeywordId::J: ops::do_J(*this); break;
    case KeywordId::Jj: ops::do_j(*this); break;
    case KeywordId::M: ops::do_M(*this); break;
    case KeywordId::D: ops::do_d(*this); break;
    case KeywordId::Ri: ops::do_ri(*this); break;
    case KeywordId::I: ops::do_i(*this); break;
    case KeywordId::Gs: ops::do_gs(*this); break;

    // Path construction.
    case KeywordId::Mm: ops::do_m(*this); break;
    case KeywordId::L: ops::do_l(*this); break;
    case KeywordId::C: ops::do_c(*this); break;
    case KeywordId::V: ops::do_v(*this); break;
    case KeywordId::Y: ops::do_y(*this); break;
    case KeywordId::H: ops::do_h(*this); break;
    case KeywordId::Re: ops::do_re(*this); break;

    // Path painting. "s", "b" and "b*" close the path first, even an empty one.
    case KeywordId::S: paint_path(true, false, false); break;
    case KeywordId::Ss: ops::do_h(*this); paint_path(true, false, false); break;
    case KeywordId::F:
    case KeywordId::Ff: paint_path(false, true, false); break;
    case KeywordId::FStar: paint_path(false, true, true); break;
    case KeywordId::B: paint_path(true, true, false); break;
    case KeywordId::BStar: paint_path(true, true, true); break;
    case KeywordId::Bb: ops::do_h(*this); paint_path(true, true, false); break;
    case KeywordId::BbStar: ops::do_h(*this); paint_path(true, true, true); break;
    case KeywordId::N: ops::do_n(*this); break;

    // Clipping is not tracked; shading, Type 3 glyph metrics, compatibility sections and
    // marked-content points have no effect.
    case KeywordId::WClip:
    case KeywordId::WStar:
    case KeywordId::Sh:
    case KeywordId::D0:
    case KeywordId::D1:
    case KeywordId::BX:
    case KeywordId::EX:
    case KeywordId::MP:
    case KeywordId::DP:
      break;

    default:
      break;
  }
  // clang-format on
}

}  // namespace kordune
