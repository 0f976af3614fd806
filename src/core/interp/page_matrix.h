// The page matrix: from the media box, the rotation and the user unit to the matrix that maps
// the page's content into the device's page space.
#pragma once

#include <cstdint>

#include "core/utils/geometry.h"

namespace kordune {

struct PDFPage;

// Used when a page has no media box.
inline constexpr Rect kDefaultMediaBox{0.0, 0.0, 612.0, 792.0};

// Rotations of exactly 90, 180 and 270 degrees turn the page; any other value leaves it upright.
// The media box corner (x0, y0) (or the corner the rotation brings there) moves to the origin;
// a user unit other than 1 then scales the whole result, translation included, so the content
// stays aligned with the scaled page box.
Matrix page_matrix(const Rect& mediabox, std::int64_t rotate, double user_unit);

// The page's media box as stored (the default when it has none), neither reordered nor scaled.
Rect page_mediabox(const PDFPage& page);

}  // namespace kordune
