// Builders for table-finder tests: an arena stand-in that interns strings, characters and
// words laid out left to right, and ruling lines.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/arena/arena_lookup.h"
#include "core/layout/table/table_objects.h"

namespace kordune::table::testing {

class TestArena : public ArenaLookup {
 public:
  StringId intern(std::string_view text) {
    auto [it, inserted] = index_.try_emplace(std::string(text), 0);
    if (inserted) {
      strings_.emplace_back(text);
      it->second = static_cast<StringId>(strings_.size() - 1);
    }
    return it->second;
  }
  std::string_view resolve(StringId id) const override { return strings_.at(id); }
  std::span<const double> color(ColorId) const override { return {}; }

 private:
  std::vector<std::string> strings_{""};  // key 0 is never issued
  std::map<std::string, StringId, std::less<>> index_;
};

inline CharObj make_char(TestArena& arena, std::string_view text, double x0, double top,
                         double x1, double bottom, bool upright = true) {
  CharObj c;
  c.text = arena.intern(text);
  c.x0 = x0;
  c.x1 = x1;
  c.top = top;
  c.bottom = bottom;
  c.doctop = top;
  c.width = x1 - x0;
  c.height = bottom - top;
  c.size = bottom - top;
  c.upright = upright;
  return c;
}

// The UTF-8 scalars of `text` as upright characters of the given width, left to right from
// x0, appended to `out`.
inline void add_text(TestArena& arena, std::vector<CharObj>& out, std::string_view text, double x0,
                     double top, double char_width = 5.0, double height = 10.0) {
  double x = x0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    out.push_back(make_char(arena, text.substr(i, length), x, top, x + char_width, top + height));
    x += char_width;
    i += length;
  }
}

inline EdgeObj h_line(double x0, double x1, double y, std::string_view type = kLineEdge) {
  return EdgeObj{x0, x1, y, y, x1 - x0, 0.0, Orientation::Horizontal, type};
}

inline EdgeObj v_line(double x, double top, double bottom, std::string_view type = kLineEdge) {
  return EdgeObj{x, x, top, bottom, 0.0, bottom - top, Orientation::Vertical, type};
}

// Full-length ruling lines at every x (vertical) and every y (horizontal).
inline std::vector<EdgeObj> grid_lines(std::span<const double> xs, std::span<const double> ys) {
  std::vector<EdgeObj> edges;
  for (double x : xs) edges.push_back(v_line(x, ys.front(), ys.back()));
  for (double y : ys) edges.push_back(h_line(xs.front(), xs.back(), y));
  return edges;
}

}  // namespace kordune::table::testing
