#include "core/converter/base/arena_materialize.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/converter/base/pdf_layout_analyzer.h"

namespace kordune {
namespace {

// Figures nest at most this deep in a device's records; deeper ones come from elsewhere and
// are refused rather than walked.
constexpr std::size_t kMaxFigureNesting = PDFLayoutAnalyzer::kMaxFigureDepth;

PlaneBox plane_box(const Rect& r) { return {r.x0, r.y0, r.x1, r.y1}; }

Result<std::string> owned_text(const ArenaContext& arena, StringId id) {
  return std::string(KD_TRY(arena.lookup_text(id)));
}

Result<std::optional<std::string>> optional_text(const ArenaContext& arena, StringId id) {
  if (id == kNoString) return std::optional<std::string>();
  return std::optional<std::string>(KD_TRY(owned_text(arena, id)));
}

Result<ColorComponents> owned_color(const ArenaContext& arena, ColorId id) {
  const std::span<const double> components = KD_TRY(arena.lookup_color(id));
  return ColorComponents(components.begin(), components.end());
}

// A character's strings are copied straight from the arena's views into their places: a page
// has thousands of characters, and each extra move of a string costs a copy of its bytes.
Result<void> materialize_char(const ArenaChar& c, const ArenaContext& arena,
                              std::vector<LTItem>& out) {
  const std::string_view text = KD_TRY(arena.lookup_text(c.text));
  const std::string_view fontname = KD_TRY(arena.lookup_text(c.fontname));
  std::optional<std::string> tag;
  if (c.tag != kNoString) tag.emplace(KD_TRY(arena.lookup_text(c.tag)));
  ColorComponents ncolor = KD_TRY(owned_color(arena, c.ncolor));
  ColorComponents scolor = KD_TRY(owned_color(arena, c.scolor));
  LTItem& item = out.emplace_back(LTChar::with_colors_matrix(
      plane_box(c.bbox), std::string(text), std::string(fontname), c.size, c.upright, c.adv,
      c.matrix, c.mcid, std::move(tag), std::move(ncolor), std::move(scolor)));
  LTChar& ch = *item.get_if<LTChar>();
  if (c.ncs_name != kNoString) ch.ncs.emplace(KD_TRY(arena.lookup_text(c.ncs_name)));
  if (c.scs_name != kNoString) ch.scs.emplace(KD_TRY(arena.lookup_text(c.scs_name)));
  return {};
}

// The parts every painted path shares, copied out of the arena.
struct PathParts {
  ColorComponents stroking_color;
  ColorComponents non_stroking_color;
  std::optional<OriginalPath> original_path;
  std::optional<DashingStyle> dashing_style;
  std::optional<std::string> tag;
};

Result<PathParts> path_parts(const ArenaPathStyle& style, const ArenaContext& arena) {
  PathParts parts;
  parts.stroking_color = KD_TRY(owned_color(arena, style.stroking_color));
  parts.non_stroking_color = KD_TRY(owned_color(arena, style.non_stroking_color));
  if (style.original_path) {
    OriginalPath path;
    path.reserve(style.original_path->size());
    for (const ArenaPathSegment& segment : *style.original_path) {
      path.push_back(OriginalPathSegment{
          static_cast<char32_t>(segment.cmd),
          std::vector<Point>(segment.points.begin(), segment.points.end())});
    }
    parts.original_path = std::move(path);
  }
  if (style.dashing_style) {
    SharedDashArray pattern = KD_TRY(arena.lookup_dash(style.dashing_style->pattern));
    parts.dashing_style = DashingStyle{DashArray(std::move(pattern)), style.dashing_style->phase};
  }
  parts.tag = KD_TRY(optional_text(arena, style.tag));
  return parts;
}

// Builds the line, rectangle or curve with `make` (plain) or `make_dashing` (with the path and
// dash), then sets its marked content.
template <class Shape, class Make, class MakeDashing>
Result<LTItem> materialize_path(const ArenaPathStyle& style, const ArenaContext& arena,
                                Make make, MakeDashing make_dashing) {
  PathParts parts = KD_TRY(path_parts(style, arena));
  std::optional<Shape> shape;
  if (!parts.original_path && !parts.dashing_style) {
    shape.emplace(make(std::move(parts.stroking_color), std::move(parts.non_stroking_color)));
  } else {
    shape.emplace(make_dashing(std::move(parts.stroking_color),
                               std::move(parts.non_stroking_color),
                               std::move(parts.original_path), std::move(parts.dashing_style)));
  }
  shape->set_marked_content(style.mcid, std::move(parts.tag));
  return LTItem(std::move(*shape));
}

Result<LTItem> materialize_line(const ArenaLine& r, const ArenaContext& arena) {
  const ArenaPathStyle& s = r.style;
  return materialize_path<LTLine>(
      s, arena,
      [&](ColorComponents sc, ColorComponents nc) {
        return LTLine(s.linewidth, r.p0, r.p1, s.stroke, s.fill, s.evenodd, std::move(sc),
                      std::move(nc));
      },
      [&](ColorComponents sc, ColorComponents nc, std::optional<OriginalPath> path,
          std::optional<DashingStyle> dash) {
        return LTLine::new_with_dashing(s.linewidth, r.p0, r.p1, s.stroke, s.fill, s.evenodd,
                                        std::move(sc), std::move(nc), std::move(path),
                                        std::move(dash));
      });
}

Result<LTItem> materialize_rect(const ArenaRect& r, const ArenaContext& arena) {
  const ArenaPathStyle& s = r.style;
  const PlaneBox box = plane_box(r.bbox);
  return materialize_path<LTRect>(
      s, arena,
      [&](ColorComponents sc, ColorComponents nc) {
        return LTRect(s.linewidth, box, s.stroke, s.fill, s.evenodd, std::move(sc),
                      std::move(nc));
      },
      [&](ColorComponents sc, ColorComponents nc, std::optional<OriginalPath> path,
          std::optional<DashingStyle> dash) {
        return LTRect::new_with_dashing(s.linewidth, box, s.stroke, s.fill, s.evenodd,
                                        std::move(sc), std::move(nc), std::move(path),
                                        std::move(dash));
      });
}

Result<LTItem> materialize_curve(const ArenaCurve& r, const ArenaContext& arena) {
  const ArenaPathStyle& s = r.style;
  std::vector<Point> pts(r.pts.begin(), r.pts.end());
  return materialize_path<LTCurve>(
      s, arena,
      [&](ColorComponents sc, ColorComponents nc) {
        return LTCurve(s.linewidth, std::move(pts), s.stroke, s.fill, s.evenodd, std::move(sc),
                       std::move(nc));
      },
      [&](ColorComponents sc, ColorComponents nc, std::optional<OriginalPath> path,
          std::optional<DashingStyle> dash) {
        return LTCurve::new_with_dashing(s.linewidth, std::move(pts), s.stroke, s.fill,
                                         s.evenodd, std::move(sc), std::move(nc),
                                         std::move(path), std::move(dash));
      });
}

Result<LTItem> materialize_image(const ArenaImage& r, const ArenaContext& arena) {
  std::string name = KD_TRY(owned_text(arena, r.name));
  std::vector<std::string> colorspace;
  colorspace.reserve(r.colorspace.size());
  for (StringId id : r.colorspace) colorspace.push_back(KD_TRY(owned_text(arena, id)));
  return LTItem(LTImage(std::move(name), plane_box(r.bbox), ImageSourceSize{r.width, r.height},
                        r.imagemask, r.bits, std::move(colorspace)));
}

// Appends the layout item of `item` to `out`; characters, the bulk of a page, are built in
// place.
Result<void> materialize_into(const ArenaItem& item, const ArenaContext& arena,
                              std::vector<LTItem>& out, std::size_t depth);

Result<LTItem> materialize_figure(const ArenaFigure& r, const ArenaContext& arena,
                                  std::size_t depth) {
  if (depth >= kMaxFigureNesting) {
    return fail(PdfError::invalid_argument("figures nested deeper than forms may"));
  }
  std::string name = KD_TRY(owned_text(arena, r.name));
  LTFigure figure(std::move(name), {r.bbox.x, r.bbox.y, r.bbox.width, r.bbox.height}, r.matrix);
  figure.container.items.reserve(r.items().size());
  for (const ArenaItem& child : r.items()) {
    KD_TRY_VOID(materialize_into(child, arena, figure.container.items, depth + 1));
  }
  return LTItem(std::move(figure));
}

Result<void> materialize_into(const ArenaItem& item, const ArenaContext& arena,
                              std::vector<LTItem>& out, std::size_t depth) {
  // Before `made`, whose error value would otherwise be built and dropped for every character.
  if (item.kind() == ArenaItemKind::Char) {
    return materialize_char(*item.get_if<ArenaChar>(), arena, out);
  }
  Result<LTItem> made = fail(PdfError::invalid_argument("unknown drawing record"));
  switch (item.kind()) {
    case ArenaItemKind::Char:
      break;
    case ArenaItemKind::Line:
      made = materialize_line(*item.get_if<ArenaLine>(), arena);
      break;
    case ArenaItemKind::Rect:
      made = materialize_rect(*item.get_if<ArenaRect>(), arena);
      break;
    case ArenaItemKind::Curve:
      made = materialize_curve(*item.get_if<ArenaCurve>(), arena);
      break;
    case ArenaItemKind::Image:
      made = materialize_image(*item.get_if<ArenaImage>(), arena);
      break;
    case ArenaItemKind::Figure:
      made = materialize_figure(*item.get_if<ArenaFigure>(), arena, depth);
      break;
  }
  if (!made) return fail(std::move(made).error());
  out.push_back(std::move(*made));
  return {};
}

}  // namespace

Result<LTItem> materialize_item(const ArenaItem& item, const ArenaContext& arena) {
  std::vector<LTItem> one;
  KD_TRY_VOID(materialize_into(item, arena, one, 0));
  return std::move(one.front());
}

Result<LTPage> materialize(const ArenaPage& page, const ArenaContext& arena) {
  LTPage out(page.pageid, plane_box(page.bbox), page.rotate);
  out.container.items.reserve(page.items.size());
  for (const ArenaItem& item : page.items) {
    KD_TRY_VOID(materialize_into(item, arena, out.container.items, 0));
  }
  return out;
}

}  // namespace kordune
