/*
 * Places glyphs along a running position and records them as characters. render_text_sequence
 * combines the text matrix with the device matrix once, then walks the items: numbers shift the
 * position, strings are split into codes, and show places each code and moves on by its advance.
 * GlyphWriter computes that advance and the page-space box and appends the record; the two
 * single-glyph functions use it too. The position reached goes back into the text state, so the
 * next call continues from there.
 */
#include "core/converter/base/text_rendering.h"

#include <fmt/format.h>

#include <string_view>
#include <variant>
#include <vector>

#include "core/font/pdf_cid_font.h"
#include "core/font/pdf_font.h"

namespace kordune {
namespace {

std::string undefined_char_text(std::uint32_t cid) { return fmt::format("(cid:{})", cid); }

// The record-keeping of one text-showing call: what does not change from one code to the next
// (the shared style, whether records are kept at all) is worked out once.
class GlyphWriter {
 public:
  // Both states and the device are held by reference, so they must outlive the writer. `hs` is a
  // factor (1 for 100%), not the percentage kept in the text state.
  GlyphWriter(PDFLayoutAnalyzer& device, const PDFTextState& ts, const PDFGraphicState& gs,
              bool upright, double hs)
      : device_(device), ts_(ts), gs_(gs), upright_(upright), hs_(hs) {}

  // The glyph of `cid` at `matrix`; returns its advance.
  double with_font(const PDFFont& font, const Matrix& matrix, std::uint32_t cid) {
    const double textwidth = font.char_width(cid);
    const double adv = textwidth * ts_.fontsize * hs_;
    // The advance is still returned when there is nowhere to record, because the caller's position
    // depends on it.
    if (!device_.has_container()) return adv;
    std::optional<std::string> text = font.to_unichr(cid);
    const bool vertical = font.is_vertical();
    Rect glyph;
    bool vertical_box = false;
    if (vertical) {
      const CharDisp disp = font.char_disp(cid);
      if (const auto* v = std::get_if<CharDisp::Vertical>(&disp.value)) {
        // Without a vx the glyph is centred on the writing line. At font size 10, no vx and a vy
        // of 880, the box spans x from -5 to 5 and starts at y0 = rise + 10 * 120 * 0.001 = rise +
        // 1.2.
        const double vx = v->vx ? ts_.fontsize * *v->vx * 0.001 : ts_.fontsize * 0.5;
        const double y0 = ts_.rise + ts_.fontsize * (1000 - v->vy) * 0.001;
        glyph = Rect{-vx, y0, ts_.fontsize - vx, y0 + adv};
        vertical_box = true;
      }
    }
    // Also taken by a vertical font whose displacement for this code is not a vertical one.
    if (!vertical_box) {
      const double y0 = ts_.rise + ts_.fontsize * font.get_descent();
      glyph = Rect{0.0, y0, adv, y0 + ts_.fontsize};
    }
    const Rect bbox = apply_matrix_rect(matrix, glyph);
    // Size is measured across the writing direction: the box's width for vertical text, its height
    // otherwise.
    const double size = vertical ? bbox.x1 - bbox.x0 : bbox.y1 - bbox.y0;
    // Fetched at the first recorded glyph and reused, so one writer must not outlast a change of
    // font, colour or marked content.
    if (!style_) {
      const std::optional<std::string> fontname = font.fontname();
      style_ = device_.glyph_style(fontname ? std::string_view(*fontname) : "unknown", gs_);
    }
    record(bbox, text ? *text : undefined_char_text(cid), size, adv, matrix);
    return adv;
  }

  double without_font(const FallbackCharRender& args) {
    const double adv = args.fontsize * args.scaling * 0.6;
    if (!device_.has_container()) return adv;
    // At font size 10, scaling 1 and no rise, the advance is 6 and the box is 0, -2.5, 6, 7.5.
    const Rect glyph{0.0, args.rise - 0.25 * args.fontsize, adv, args.rise + 0.75 * args.fontsize};
    const Rect bbox = apply_matrix_rect(args.char_matrix, glyph);
    if (!style_) {
      style_ = device_.glyph_style(
          args.fallback_fontname.value_or("unknown"), gs_);
    }
    char ascii[1] = {static_cast<char>(args.cid)};
    // Code 65 gives "A"; code 200 is outside printable ASCII and gives "(cid:200)".
    const std::string text = args.cid >= 32 && args.cid <= 126 ? std::string(ascii, 1)
                                                               : undefined_char_text(args.cid);
    record(bbox, text, bbox.y1 - bbox.y0, adv, args.char_matrix);
    return adv;
  }

 private:
  void record(const Rect& bbox, std::string_view text, double size, double adv,
              const Matrix& matrix) {
    ArenaChar c;
    c.bbox = bbox;
    c.text = device_.intern(text);
    c.fontname = style_->fontname;
    c.size = size;
    c.upright = upright_;
    c.adv = adv;
    c.matrix = matrix;
    c.mcid = style_->mcid;
    c.tag = style_->tag;
    c.ncs_name = style_->ncs_name;
    c.scs_name = style_->scs_name;
    c.ncolor = style_->ncolor;
    c.scolor = style_->scolor;
    device_.append(ArenaItem{c});
  }

  PDFLayoutAnalyzer& device_;
  const PDFTextState& ts_;
  const PDFGraphicState& gs_;
  bool upright_;
  double hs_;
  std::optional<GlyphStyle> style_;
};

// The advance alone, for the invisible rendering modes.
double advance_of(const PDFFont* font, const PDFTextState& ts, double hs, std::uint32_t cid) {
  // Both formulas must stay equal to those in with_font and without_font, otherwise text following
  // an invisible run would shift.
  if (font) return font->char_width(cid) * ts.fontsize * hs;
  return ts.fontsize * hs * 0.6;
}

}  // namespace

double PDFLayoutAnalyzer::render_char(const Matrix& matrix, const PDFFont& font, double fontsize,
                                      double scaling, double rise, std::uint32_t cid,
                                      const PDFGraphicState& gs) {
  // Only the font size and rise are filled in: with_font reads nothing else from the text state,
  // and the scaling goes in as `hs`.
  PDFTextState ts;
  ts.fontsize = fontsize;
  ts.rise = rise;
  const bool upright = matrix.a * matrix.d * scaling > 0 && matrix.b * matrix.c <= 0;
  return GlyphWriter(*this, ts, gs, upright, scaling).with_font(font, matrix, cid);
}

double render_char_without_font(PDFLayoutAnalyzer& device, const PDFGraphicState& gs,
                                const FallbackCharRender& args) {
  // Left at its defaults, since without_font takes its metrics from `args`.
  PDFTextState ts;
  const Matrix& m = args.char_matrix;
  const bool upright = m.a * m.d * args.scaling > 0 && m.b * m.c <= 0;
  return GlyphWriter(device, ts, gs, upright, args.scaling).without_font(args);
}

void render_text_sequence(PDFLayoutAnalyzer& device, PDFTextState& ts,
                          std::span<const PDFTextSeqItem> seq, const PDFGraphicState& gs) {
  // Modes 3 and 7 neither fill nor stroke: nothing is recorded, but the position advances.
  const bool invisible = (ts.render & ~4) == 3;
  const double hs = ts.scaling * 0.01;
  const Matrix m = mult_matrix(ts.matrix, device.ctm());
  const PDFCIDFont* font = ts.font.get();
  const bool vertical = font && font->is_vertical();
  // An unrotated matrix (a = d = 1, b = c = 0) passes; a quarter turn has a = d = 0, so the first
  // product is 0 and the text is not upright.
  const bool upright = m.a * m.d * hs > 0 && m.b * m.c <= 0;
  GlyphWriter writer(device, ts, gs, upright, hs);
  double x = ts.linematrix.x;
  double y = ts.linematrix.y;
  bool needcharspace = false;
  std::optional<std::string_view> fallback_name;
  if (ts.fontname) fallback_name = ts.fontname->get();

  const auto show = [&](std::uint32_t cid) {
    // Character spacing goes before a glyph, not after it, so none trails the last one: two codes
    // advancing 5 each with a spacing of 1 end at 11.
    if (needcharspace) (vertical ? y : x) += ts.charspace * hs;
    double adv;
    if (invisible) {
      adv = advance_of(font, ts, hs, cid);
    } else {
      const Matrix glyph = translate_matrix(m, {x, y});
      if (font) {
        adv = writer.with_font(*font, glyph, cid);
      } else {
        adv = writer.without_font(
            FallbackCharRender{glyph, ts.fontsize, hs, ts.rise, cid, fallback_name});
      }
    }
    (vertical ? y : x) += adv;
    if (ts.wordspace * hs != 0 && cid == 32) (vertical ? y : x) += ts.wordspace * hs;
    needcharspace = true;
  };

  for (const PDFTextSeqItem& item : seq) {
    if (const double* n = item.number_if()) {
      // Subtracted, so a negative number widens the gap: -120 at font size 10 and `hs` 1 moves the
      // position forward by 1.2.
      const double adj = *n * ts.fontsize * 0.001 * hs;
      (vertical ? y : x) -= adj;
      needcharspace = true;
      continue;
    }
    const std::string& bytes = *item.bytes_if();
    if (font) {
      const std::vector<std::uint32_t> cids =
          font->decode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
      for (std::uint32_t cid : cids) show(cid);
    } else {
      // The unsigned cast keeps bytes above 127 positive: 0xE9 becomes code 233 rather than a huge
      // sign-extended value.
      for (char byte : bytes) show(static_cast<unsigned char>(byte));
    }
  }
  ts.linematrix = Point{x, y};
}

}  // namespace kordune
