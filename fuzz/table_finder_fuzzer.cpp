// Runs the table finder over characters and edges decoded from arbitrary bytes, with settings
// taken from the leading bytes: odd tolerances, every strategy and direction, layout text.
// Nothing may crash or take time or memory out of proportion; every table is rectangular.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/layout/table/table_finder.h"

namespace {
using namespace kordune;
using namespace kordune::table;
constexpr std::size_t kMaxInput = 1 << 14;
constexpr double kInf = std::numeric_limits<double>::infinity();
// Eight entries, because each index is masked to three bits; a shorter table would be read past
// its end.
const double kTolerances[] = {3, 0, -1, 0.5, std::nan(""), kInf, 1e-9, 1e300};
const char* const kStrategies[] = {"lines", "lines_strict", "text", "Lines"};
const char* const kTexts[] = {"a", "b", " ", "", "\uFB01", "\u05D0", "\u0627", "\uFEFB", "1", "."};

class FuzzArena : public ArenaLookup {
 public:
  std::string_view resolve(StringId id) const override { return kTexts[id % 10]; }
  std::span<const double> color(ColorId) const override { return {}; }
};

// Quarter units, with four codes for values that are not ordinary.
double coord(const std::uint8_t* p) {
  // Little-endian and signed. The bytes 0A 00 give 10 and so 2.5; ordinary values run from
  // -8191.75 to 8191, enough to span the 8000-unit page and leave it on either side.
  const auto raw = static_cast<std::int16_t>(p[0] | p[1] << 8);
  if (raw == 32767) return std::nan("");
  if (raw == 32766) return kInf;
  if (raw == -32768) return -kInf;
  return raw == 32765 ? 1e300 : raw / 4.0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6 || size > kMaxInput) return 0;
  TableSettings s;
  // The shift binds tighter than the mask. For data[0] = 0x36 the low two bits pick "text", the
  // next two "lines_strict", and bits 4 to 6 a snap tolerance of 0.5.
  s.vertical_strategy = kStrategies[data[0] & 3];
  s.horizontal_strategy = kStrategies[data[0] >> 2 & 3];
  s.snap_x_tolerance = s.snap_y_tolerance = kTolerances[data[0] >> 4 & 7];
  s.join_x_tolerance = s.join_y_tolerance = kTolerances[data[1] & 7];
  s.intersection_x_tolerance = kTolerances[data[1] >> 3 & 7];
  s.intersection_y_tolerance = kTolerances[data[2] & 7];
  TextSettings& t = s.text_settings;
  t.x_tolerance = t.y_tolerance = kTolerances[data[2] >> 3 & 7];
  t.line_dir = static_cast<TextDir>(data[3] & 3);
  t.char_dir = static_cast<TextDir>(data[3] >> 2 & 3);
  t.layout = data[3] & 16, t.use_text_flow = data[3] & 32, t.keep_blank_chars = data[3] & 64;
  t.horizontal_ltr = !(data[3] & 128), t.vertical_ttb = !(data[4] & 1);
  s.min_words_vertical = data[4] >> 1 & 3;
  // Without this bit the ratio keeps its default, so the plain tolerance set above is also tried
  // without one.
  if (data[4] & 8) t.x_tolerance_ratio = kTolerances[data[4] >> 4 & 7];
  // With the bit set the box is 100 wide while the rectangle stays 8000 wide, so many objects fall
  // outside the box.
  PageGeometry geometry{BBox{0, 0, data[5] & 1 ? 100.0 : 8000.0, 8000}, Rect{0, 0, 8000, 8000}};
  geometry.force_crop = data[5] & 2;
  std::vector<CharObj> chars;
  std::vector<EdgeObj> edges;
  // A record is one kind byte and four 16-bit values; an incomplete record at the end is dropped.
  for (const std::uint8_t* p = data + 6; p + 9 <= data + size; p += 9) {
    const double a = coord(p + 1), b = coord(p + 3), c = coord(p + 5), d = coord(p + 7);
    // The last two values are sizes and may be negative or not finite, so a box can be inverted or
    // have NaN corners.
    const BBox box{a, b, a + c, b + d};
    if (p[0] % 5 == 0) {
      chars.push_back({p[0], box.x0, box.x1, box.top, box.bottom, b, c, d, d, p[0] % 7 != 0});
    } else if (p[0] % 5 == 1) {
      // A horizontal edge has one height for both ends, so d goes unused here, as c does for the
      // vertical edge below.
      edges.push_back({a, a + c, b, b, c, 0, Orientation::Horizontal});
    } else if (p[0] % 5 == 2) {
      edges.push_back({a, a, b, b + d, 0, d, Orientation::Vertical});
    } else if (p[0] % 5 == 3) {
      for (const EdgeObj& edge : rect_to_edges(box)) edges.push_back(edge);
    } else {
      s.explicit_vertical_lines.push_back({ExplicitLine::Coord{a}});
      // Here c and d are a point of the curve, not a size as in the other kinds.
      s.explicit_horizontal_lines.push_back({ExplicitLine::Curve{{{a, b}, {c, d}, {a, d}}}});
    }
  }
  const TableLimits limits{.max_intersection_tests = 1 << 20, .max_layout_text_bytes = 1 << 20};
  for (const TableRows& table :
       extract_tables_from_objects(chars, edges, geometry, s, FuzzArena(), limits)) {
    for (const TableRow& row : table) {
      // Reading front() is fine inside the loop, since a table without rows never gets here.
      if (row.size() != table.front().size()) __builtin_trap();
    }
  }
  return 0;
}
