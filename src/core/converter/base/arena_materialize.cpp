/*
 * Converts the drawing records of a page into layout items, resolving the ids they hold for texts,
 * colours and dash patterns through the arena. The three entry points convert a single item, a
 * whole page, or a page with its characters kept apart. Each creates a Materializer, which builds
 * characters with shared styles, passes paths and images to free functions and calls itself for
 * the children of a figure. The arena must stay valid for the whole conversion. The first failed
 * lookup ends it with an error, and no partial result is returned.
 */
#include "core/converter/base/arena_materialize.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/converter/base/arena_copies.h"
#include "core/converter/base/char_styles.h"
#include "core/converter/base/pdf_layout_analyzer.h"

namespace kordune {
namespace {

// Figures nest at most this deep in a device's records; deeper ones come from elsewhere and
// are refused rather than walked.
constexpr std::size_t kMaxFigureNesting = PDFLayoutAnalyzer::kMaxFigureDepth;

PlaneBox plane_box(const Rect& r) { return {r.x0, r.y0, r.x1, r.y1}; }

// The parts every painted path shares, copied out of the arena.
struct PathParts {
  ColorComponents stroking_color;
  ColorComponents non_stroking_color;
  // If this or the dashing style is present, the shape is built through its new_with_dashing
  // function.
  std::optional<OriginalPath> original_path;
  std::optional<DashingStyle> dashing_style;
  std::optional<std::string> tag;
};

// Resolves the ids of a path style into values. Colours and the tag are copied, and an absent
// path, dash or tag stays absent instead of becoming an empty value.
Result<PathParts> path_parts(const ArenaPathStyle& style, const ArenaContext& arena) {
  PathParts parts;
  parts.stroking_color = KD_TRY(owned_color(arena, style.stroking_color));
  parts.non_stroking_color = KD_TRY(owned_color(arena, style.non_stroking_color));
  if (style.original_path) {
    OriginalPath path;
    path.reserve(style.original_path->size());
    for (const ArenaPathSegment& segment : *style.original_path) {
      // The command is widened to a character and the points are copied into a vector of their
      // own, so the segment does not refer to the record's storage.
      path.push_back(OriginalPathSegment{
          static_cast<char32_t>(segment.cmd),
          std::vector<Point>(segment.points.begin(), segment.points.end())});
    }
    parts.original_path = std::move(path);
  }
  if (style.dashing_style) {
    // The record holds only an id for the pattern but the phase itself, so the pattern is the part
    // that needs a lookup and can fail.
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
  // Empty at first because the shape comes from one of two calls; this way Shape needs no default
  // constructor.
  std::optional<Shape> shape;
  // Exactly one of the two callables runs, and it runs once. The callers rely on this when both of
  // their lambdas move from the same captured data.
  if (!parts.original_path && !parts.dashing_style) {
    shape.emplace(make(std::move(parts.stroking_color), std::move(parts.non_stroking_color)));
  } else {
    shape.emplace(make_dashing(std::move(parts.stroking_color),
                               std::move(parts.non_stroking_color),
                               std::move(parts.original_path), std::move(parts.dashing_style)));
  }
  // Neither callable receives the content id or the tag, so they are set here for both ways of
  // building the shape.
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
  // Copied once, then moved into the curve by whichever lambda runs. Both capture the vector by
  // reference, which is fine because materialize_path calls them before this function returns.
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
  // The order of the names is kept, and a single id that cannot be resolved fails the whole image.
  for (StringId id : r.colorspace) colorspace.push_back(KD_TRY(owned_text(arena, id)));
  return LTItem(LTImage(std::move(name), plane_box(r.bbox), ImageSourceSize{r.width, r.height},
                        r.imagemask, r.bits, std::move(colorspace)));
}

// The materialisation of one page's records; characters share the styles it makes.
class Materializer {
 public:
  // Keeps a reference to the arena, so the arena must outlive this object.
  explicit Materializer(const ArenaContext& arena) : arena_(arena), styles_(arena) {}

  // Separate from append() so that materialize_parts can collect characters as LTChar values
  // without wrapping them in LTItem.
  Result<LTChar> character(const ArenaChar& c) {
    const std::string_view text = KD_TRY(arena_.lookup_text(c.text));
    return LTChar::with_style(plane_box(c.bbox), text, c.size, c.upright, c.adv, c.matrix,
                              c.mcid, KD_TRY(styles_.style_of(c)));
  }

  // Appends the layout item of `item` to `out`.
  Result<void> append(const ArenaItem& item, std::vector<LTItem>& out, std::size_t depth) {
    // Characters are handled here and everything else goes to non_char(). On success exactly one
    // item is added, which materialize_item depends on.
    if (const auto* c = item.get_if<ArenaChar>()) {
      out.emplace_back(KD_TRY(character(*c)));
    } else {
      out.push_back(KD_TRY(non_char(item, depth)));
    }
    return {};
  }

  // Each case dereferences get_if() without a check, which relies on kind() naming the type the
  // item really holds. A new record kind needs a case here, or it ends in the error below.
  Result<LTItem> non_char(const ArenaItem& item, std::size_t depth) {
    switch (item.kind()) {
      // Callers take characters out beforehand; one that got here would be reported as an error.
      case ArenaItemKind::Char:
        break;
      case ArenaItemKind::Line:
        return materialize_line(*item.get_if<ArenaLine>(), arena_);
      case ArenaItemKind::Rect:
        return materialize_rect(*item.get_if<ArenaRect>(), arena_);
      case ArenaItemKind::Curve:
        return materialize_curve(*item.get_if<ArenaCurve>(), arena_);
      case ArenaItemKind::Image:
        return materialize_image(*item.get_if<ArenaImage>(), arena_);
      case ArenaItemKind::Figure:
        return figure(*item.get_if<ArenaFigure>(), depth);
    }
    return fail(PdfError::invalid_argument("unknown drawing record"));
  }

 private:
  Result<LTItem> figure(const ArenaFigure& r, std::size_t depth) {
    // Items of the page have depth 0, so a limit of 2 would accept figures at depths 0 and 1 and
    // refuse one at depth 2. The check comes before any child is visited, which bounds the
    // recursion.
    if (depth >= kMaxFigureNesting) {
      return fail(PdfError::invalid_argument("figures nested deeper than forms may"));
    }
    std::string name = KD_TRY(owned_text(arena_, r.name));
    LTFigure figure(std::move(name), {r.bbox.x, r.bbox.y, r.bbox.width, r.bbox.height},
                    r.matrix);
    figure.container.items.reserve(r.items().size());
    for (const ArenaItem& child : r.items()) {
      // Recurses through append() and non_char() back into figure(). Children go straight into
      // this figure's list in record order, and a failing child discards the figure.
      KD_TRY_VOID(append(child, figure.container.items, depth + 1));
    }
    return LTItem(std::move(figure));
  }

  const ArenaContext& arena_;
  // One instance serves the page and its nested figures, so characters inside a figure can share
  // styles with those outside it.
  CharStyles styles_;
};

}  // namespace

// Uses a fresh Materializer for every call, so styles are not shared between separately converted
// items. To convert many items, materialize() is the better fit.
Result<LTItem> materialize_item(const ArenaItem& item, const ArenaContext& arena) {
  std::vector<LTItem> one;
  KD_TRY_VOID(Materializer(arena).append(item, one, 0));
  // front() is valid because a successful append() has added one item; a failure has already
  // returned.
  return std::move(one.front());
}

Result<LTPage> materialize(const ArenaPage& page, const ArenaContext& arena) {
  LTPage out(page.pageid, plane_box(page.bbox), page.rotate);
  out.container.items.reserve(page.items.size());
  Materializer materializer(arena);
  // Items keep the order of the records, and one Materializer is used for the whole loop so that
  // styles are shared across the page.
  for (const ArenaItem& item : page.items) {
    KD_TRY_VOID(materializer.append(item, out.container.items, 0));
  }
  return out;
}

Result<MaterializedParts> materialize_parts(const ArenaPage& page, const ArenaContext& arena) {
  // The page here carries just its id, box and rotation; the items go into the two lists and not
  // into its container.
  MaterializedParts parts{LTPage(page.pageid, plane_box(page.bbox), page.rotate), {}, {}};
  std::size_t chars = 0;
  // The comparison adds 0 or 1. For 10 items with 7 characters the lists reserve 7 and 3 places,
  // and the subtraction below cannot wrap.
  for (const ArenaItem& item : page.items) chars += item.kind() == ArenaItemKind::Char;
  parts.chars.reserve(chars);
  parts.others.reserve(page.items.size() - chars);
  Materializer materializer(arena);
  for (const ArenaItem& item : page.items) {
    // Only characters directly on the page are split off; those within a figure stay in that
    // figure. Each list keeps record order, but the order between the two lists is not recorded.
    if (const auto* c = item.get_if<ArenaChar>()) {
      parts.chars.push_back(KD_TRY(materializer.character(*c)));
    } else {
      parts.others.push_back(KD_TRY(materializer.non_char(item, 0)));
    }
  }
  return parts;
}

}  // namespace kordune
