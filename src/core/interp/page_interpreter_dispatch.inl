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

    // Text.
    case KeywordId::BT: ops::do_BT(*this); break;
    case KeywordId::Tc: ops::do_Tc(*this); break;
    case KeywordId::Tw: ops::do_Tw(*this); break;
    case KeywordId::Tz: ops::do_Tz(*this); break;
    case KeywordId::TL: ops::do_TL(*this); break;
    case KeywordId::Tf: ops::do_Tf(*this); break;
    case KeywordId::Tr: ops::do_Tr(*this); break;
    case KeywordId::Ts: ops::do_Ts(*this); break;
    case KeywordId::Td: ops::do_Td(*this); break;
    case KeywordId::TD: ops::do_TD(*this); break;
    case KeywordId::Tm: ops::do_Tm(*this); break;
    case KeywordId::TStar: ops::do_T_star(*this); break;
    case KeywordId::Tj: ops::do_Tj(*this, device_); break;
    case KeywordId::TJ: ops::do_TJ(*this, device_); break;
    case KeywordId::Quote: ops::do_quote(*this, device_); break;
    case KeywordId::DoubleQuote: ops::do_doublequote(*this, device_); break;

    // Colour.
    case KeywordId::CS: ops::do_CS(*this); break;
    case KeywordId::Cs: ops::do_cs(*this); break;
    case KeywordId::SC:
    case KeywordId::SCN: ops::do_SC(*this); break;
    case KeywordId::Sc:
    case KeywordId::Scn: ops::do_sc(*this); break;
    case KeywordId::G: ops::do_G(*this); break;
    case KeywordId::Gg: ops::do_g(*this); break;
    case KeywordId::RG: ops::do_RG(*this); break;
    case KeywordId::Rg: ops::do_rg(*this); break;
    case KeywordId::K: ops::do_K(*this); break;
    case KeywordId::Kk: ops::do_k(*this); break;

    // XObjects and marked content.
    case KeywordId::Do: ops::do_Do(*this); break;
    case KeywordId::BMC: ops::do_BMC(*this, device_); break;
    case KeywordId::BDC: ops::do_BDC(*this, device_); break;
    case KeywordId::EMC: ops::do_EMC(device_); break;

    // "ET" leaves the text state as it is; "BI", "ID" and "EI" on their own are stray parts of
    // an inline image, which the parser delivers whole.
    case KeywordId::ET:
    case KeywordId::BI:
    case KeywordId::ID:
    case KeywordId::EI:
      break;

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
