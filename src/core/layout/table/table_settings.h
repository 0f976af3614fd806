// The plain values that steer one table extraction: how edges are found and merged, how
// characters become words and cell text, and the geometry of the page being searched.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/layout/table/table_objects.h"
#include "core/utils/geometry.h"

namespace kordune::table {

enum class TextDir { Ttb, Btt, Ltr, Rtl };

// Whether characters or lines in this direction advance down or up the page.
inline bool runs_vertically(TextDir dir) { return dir == TextDir::Ttb || dir == TextDir::Btt; }

// Whether a page on which no painted path holds a line or curve segment is skipped.
enum class TableProbePolicy { Auto, Always, Never };

// One caller-supplied ruling line, in top-down page space.
struct ExplicitLine {
  // An x (in the vertical list) or a top (in the horizontal list) spanning the page area.
  struct Coord {
    double value = 0.0;
  };
  // Taken as it is when its orientation is that of its list, else ignored.
  struct Edge {
    EdgeObj edge;
  };
  // Its sides of the list's orientation.
  struct Rect {
    BBox box;
  };
  // Its segments of the list's orientation.
  struct Curve {
    std::vector<Point> points;
  };

  std::variant<Coord, Edge, Rect, Curve> line;
};

struct TextSettings {
  double x_tolerance = 3.0;
  double y_tolerance = 3.0;
  // When set, the word-splitting tolerance is this ratio times the previous character's size.
  std::optional<double> x_tolerance_ratio;
  std::optional<double> y_tolerance_ratio;
  bool keep_blank_chars = false;
  bool use_text_flow = false;
  bool vertical_ttb = true;
  bool horizontal_ltr = true;
  TextDir line_dir = TextDir::Ttb;
  TextDir char_dir = TextDir::Ltr;
  std::optional<TextDir> line_dir_rotated;
  std::optional<TextDir> char_dir_rotated;
  std::string split_at_punctuation;
  bool expand_ligatures = true;
  bool layout = false;
};

struct TableSettings {
  TableProbePolicy probe_policy = TableProbePolicy::Auto;
  // "lines", "lines_strict" or "text", compared byte for byte; any other name gives no
  // strategy edges for that orientation.
  std::string vertical_strategy = "lines";
  std::string horizontal_strategy = "lines";
  std::vector<ExplicitLine> explicit_vertical_lines;
  std::vector<ExplicitLine> explicit_horizontal_lines;
  double snap_x_tolerance = 3.0;
  double snap_y_tolerance = 3.0;
  double join_x_tolerance = 3.0;
  double join_y_tolerance = 3.0;
  double edge_min_length = 3.0;
  double edge_min_length_prefilter = 1.0;
  std::size_t min_words_vertical = 3;
  std::size_t min_words_horizontal = 1;
  double intersection_x_tolerance = 3.0;
  double intersection_y_tolerance = 3.0;
  TextSettings text_settings;

  // The defaults above (a value-initialised TableSettings is the same).
  static TableSettings defaults() { return TableSettings{}; }
};

// True when either strategy is exactly "text".
bool uses_text_strategy(const TableSettings& settings);

// The probe policy: whether a page is skipped, given whether any painted path of it holds a
// line or curve segment. A page with such segments is never skipped; one without is skipped
// under Always, kept under Never, and under Auto skipped unless a strategy is "text".
bool should_skip_tables(const TableSettings& settings, bool has_edges);

// Whether the probe's answer can change should_skip_tables: only then is it worth running.
bool needs_edge_probe(const TableSettings& settings);

// The geometry of one page for the table finder.
struct PageGeometry {
  BBox page_bbox;   // the area searched, top-down page space
  Rect mediabox;    // the page's media box, PDF user space (y upwards)
  double initial_doctop = 0.0;  // the page's vertical offset within the document
  bool force_crop = false;      // drop tables that do not overlap page_bbox with positive area
};

}  // namespace kordune::table
