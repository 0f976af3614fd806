// The drawing records of one page: what the layout devices note while the interpreter runs it,
// gathered into an ArenaPage. Records keep geometry and flags by value and name their strings,
// colours and dash arrays by keys into the page's arena (page_arena.h); lists live in the
// arena's bump storage. Every record is trivially copyable and valid only while its arena
// holds the page (until the arena's next reset).
//
// Coordinates are page space: user space through the current matrix, whose page set-up puts the
// media box's corner at the origin with y up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "core/arena/arena_lookup.h"
#include "core/interp/pdf_device.h"
#include "core/utils/geometry.h"

namespace kordune {

// An optional StringId: 0 is never a key, so it stands for "absent".
inline constexpr StringId kNoString = 0;

// The key of a dash array interned in a page arena, counted from 0 in first-seen order.
using DashId = std::uint32_t;

// The dash of a painted path: its interned array and its phase.
struct ArenaDash {
  DashId pattern = 0;
  double phase = 0.0;
  friend bool operator==(const ArenaDash&, const ArenaDash&) = default;
};

// One segment of a painted path: its operator letter ('m', 'l', 'c' or 'h') and its operand
// pairs as points in page space.
struct ArenaPathSegment {
  char cmd = 0;
  std::span<const Point> points;
};

struct ArenaChar {
  Rect bbox;
  StringId text = kNoString;
  StringId fontname = kNoString;
  double size = 0.0;  // the box's height, or its width for vertical writing
  bool upright = true;
  double adv = 0.0;  // the advance of the text position caused by this glyph
  Matrix matrix;     // the glyph's rendering matrix
  std::optional<std::int32_t> mcid;
  StringId tag = kNoString;
  StringId ncs_name = kNoString;
  StringId scs_name = kNoString;
  ColorId ncolor = 0;
  ColorId scolor = 0;
};

// What every painted path record carries besides its geometry.
struct ArenaPathStyle {
  double linewidth = 0.0;  // the graphic state's value as stored there
  bool stroke = false;
  bool fill = false;
  bool evenodd = false;
  ColorId stroking_color = 0;
  ColorId non_stroking_color = 0;
  std::optional<std::span<const ArenaPathSegment>> original_path;
  std::optional<ArenaDash> dashing_style;
  std::optional<std::int32_t> mcid;
  StringId tag = kNoString;
};

struct ArenaLine {
  Point p0;
  Point p1;
  ArenaPathStyle style;
};

// A rectangle: (x0, y0) is its first corner and (x1, y1) its third, in path order, not sorted.
struct ArenaRect {
  Rect bbox;
  ArenaPathStyle style;
};

// Any other path: its points in path order (the box is computed when materialised).
struct ArenaCurve {
  std::span<const Point> pts;
  ArenaPathStyle style;
};

struct ArenaImage {
  StringId name = kNoString;
  Rect bbox;  // the box of the figure that holds the image
  std::optional<std::int32_t> width;   // in samples
  std::optional<std::int32_t> height;  // in samples
  bool imagemask = false;
  std::int32_t bits = 0;  // bits per component
  std::span<const StringId> colorspace;
};

struct ArenaItem;

struct ArenaFigure {
  StringId name = kNoString;
  FigureBox bbox;  // as handed to begin_figure: (x, y, width, height)
  Matrix matrix;   // the figure's matrix times the current matrix at begin_figure
  const ArenaItem* items_data = nullptr;
  std::size_t items_size = 0;

  // The figure's contents in drawing order.
  std::span<const ArenaItem> items() const;
};

enum class ArenaItemKind : std::uint8_t { Char, Line, Rect, Curve, Image, Figure };

struct ArenaItem {
  std::variant<ArenaChar, ArenaLine, ArenaRect, ArenaCurve, ArenaImage, ArenaFigure> value;

  ArenaItemKind kind() const { return static_cast<ArenaItemKind>(value.index()); }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }
};

inline std::span<const ArenaItem> ArenaFigure::items() const { return {items_data, items_size}; }

// One page's records. `items` are in drawing order; a figure stands where it ended.
struct ArenaPage {
  std::int32_t pageid = 0;
  Rect bbox;            // (0, 0, width, height)
  double rotate = 0.0;  // always 0.0: the rotation is already part of the page matrix
  std::span<const ArenaItem> items;
};

}  // namespace kordune
