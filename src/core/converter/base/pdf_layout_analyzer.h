// PDFLayoutAnalyzer: the common core of the layout devices. It turns the interpreter's drawing
// calls into drawing records (core/arena/arena_records.h) in the page arena: text through
// text_rendering.h, paths through paint_path (pdf_layout_analyzer_paths.cpp), images, figures
// and marked content here. It keeps the container that receives new records (the page's, or
// the innermost open figure's), the containers and states of the open figures, and the open
// marked-content sections.
//
// Device operations return nothing, so the first error met (an interning failure, an open
// figure at the end of the page) is kept: status() reports it, and the page job reports it
// after the page.
//
// One analyzer serves one page job on one thread and borrows the worker's page arena for its
// whole life.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/arena/arena_records.h"
#include "core/arena/bump_storage.h"
#include "core/arena/page_arena.h"
#include "core/image/image_writer.h"
#include "core/font/pdf_font.h"
#include "core/interp/form_chain.h"
#include "core/interp/pdf_device.h"
#include "core/interp/stack_value.h"
#include "core/layout/la_params.h"
#include "core/layout/types/item.h"
#include "core/model/graphic_state.h"
#include "core/model/shared_value.h"
#include "core/parser/token.h"
#include "core/result.h"

namespace kordune {

class PDFDocument;

// One operation of a path as paint_path reads it: its operator letter ('m', 'l', 'c', 'h') and
// its numbers (two for 'm' and 'l', six for 'c', none for 'h').
struct PathOp {
  char op = 0;
  std::uint8_t count = 0;
  double numbers[6] = {};
  friend bool operator==(const PathOp& a, const PathOp& b);
};

// The interpreter's segments as path operations, one per segment in order.
std::vector<PathOp> path_segments_to_path_ops(std::span<const PathSegment> path);
// The same into `out`, replacing its contents (its storage is reused).
void path_segments_to_path_ops(std::span<const PathSegment> path, std::vector<PathOp>& out);

// Records go into one of these: the page's container or an open figure's.
struct ArenaContainer {
  BumpList<ArenaItem> items;
  Rect bbox;
  static ArenaContainer new_in(BumpStorage& storage, const Rect& bbox) {
    return ArenaContainer{BumpList<ArenaItem>(storage), bbox};
  }
};

struct FigureState {
  StringId name = kNoString;
  FigureBox bbox;  // as handed to begin_figure
  Matrix matrix;   // the figure's matrix times the current matrix at begin_figure
};

struct MarkedContentState {
  std::optional<std::int32_t> mcid;
  StringId tag = kNoString;
  // The MCID of the innermost section, this one or one further out, that has one: kept here so
  // that reading the MCID in force costs the same however deep the sections nest.
  std::optional<std::int32_t> mcid_in_force;
};

// The interned style of a glyph shown by one text-showing call.
struct GlyphStyle {
  StringId fontname = kNoString;
  ColorId ncolor = 0;
  ColorId scolor = 0;
  StringId ncs_name = kNoString;
  StringId scs_name = kNoString;
  StringId tag = kNoString;
  std::optional<std::int32_t> mcid;
};

class PDFLayoutAnalyzer {
 public:
  // Figures open inside each other: forms nest at most the interpreter's form depth, and an
  // image is a figure of its own inside the innermost form. Deeper begin_figure calls (which
  // the interpreter never makes) are ignored with their end_figure, their records going to the
  // enclosing container, so everything that walks figures stays within this depth.
  static constexpr std::size_t kMaxFigureDepth = FormLimits{}.max_depth + 1;

  // `image_writer` may be null; when set, it receives every image met inside a figure. It is
  // shared with the other devices of one extraction call, which run one page after another on
  // one thread, so each export has the writer to itself. `doc` (may be null; borrowed for the
  // device's life) resolves the colour spaces the writer is given.
  PDFLayoutAnalyzer(std::optional<LAParams> laparams, std::int32_t pageno, ArenaContext arena,
                    std::shared_ptr<ImageWriter> image_writer = nullptr,
                    const PDFDocument* doc = nullptr);

  void set_ctm(const Matrix& ctm) { ctm_ = ctm; }
  void begin_page(const Rect& mediabox, const Matrix& ctm);
  void begin_figure(std::string_view name, const FigureBox& box, const Matrix& matrix);
  void end_figure();
  void paint_path(const PDFGraphicState& gs, bool stroke, bool fill, bool evenodd,
                  std::span<const PathOp> path);
  void render_image(std::string_view name, const PDFStream& stream);
  void begin_tag(const PSLiteral& tag, const PDFStackValue::Dict* props);
  void end_tag();

  // The page's records, numbered with `pageno` (which then grows by one); nothing when no page
  // was begun, or when a figure is still open (an error, kept in status()).
  std::optional<ArenaPage> end_page_arena();
  // end_page_arena, materialised into an LTPage and analysed when layout parameters were given.
  // The records are consumed: once they are materialised the page arena is reset, so that the
  // analysis has their memory.
  std::optional<LTPage> end_page();
  // Whether end_page's analysis keeps the text groups (it does unless told otherwise).
  void set_text_groups(TextGroups text_groups) { text_groups_ = text_groups; }

  // Renders one code in `font` at the glyph matrix and returns its advance (text_rendering.cpp).
  double render_char(const Matrix& matrix, const PDFFont& font, double fontsize, double scaling,
                     double rise, std::uint32_t cid, const PDFGraphicState& gs);

  // Appends a record to the current container; dropped when there is none.
  void append(const ArenaItem& item);
  bool has_container() const { return cur_item_.has_value(); }
  bool in_figure() const { return !stack_.empty(); }
  // The MCID of the innermost open section that has one.
  std::optional<std::int32_t> current_mcid() const;
  // The tag of the innermost open section (kNoString when none is open).
  StringId current_tag_key() const;
  // Interns the colours, colour-space names and marked content every glyph of one call shares.
  GlyphStyle glyph_style(std::string_view fontname, const PDFGraphicState& gs);

  // Interning that keeps the first failure and gives kNoString (or colour 0) after one.
  StringId intern(std::string_view text);
  ColorId intern_color(const Color& color);

  // Keeps `error` unless an earlier one is kept.
  void note_error(PdfError error);
  Result<void> status() const;

  const Matrix& ctm() const { return ctm_; }
  ArenaContext& arena() { return arena_; }
  const std::optional<LAParams>& laparams() const { return laparams_; }
  std::int32_t pageno() const { return pageno_; }

 private:
  // Resets the page arena and forgets every key of it the device holds.
  void release_records();
  void paint_subpath(std::span<const PathOp> path, const ArenaPathStyle& style);
  // Hands one image to the image writer; whatever happens there stays with that image.
  void export_image(std::string_view name, const PDFStream& stream, const ArenaImage& image,
                    const PDFObject* colorspace);
  // The page's key of a graphic state's dash array.
  std::optional<DashId> intern_dash(const SharedValue<std::vector<double>>& dash);
  ArenaContainer new_container(const Rect& bbox) {
    return ArenaContainer::new_in(arena_.bump(), bbox);
  }

  std::int32_t pageno_;
  std::optional<LAParams> laparams_;
  TextGroups text_groups_ = TextGroups::kKept;
  std::vector<ArenaContainer> stack_;
  std::vector<FigureState> figure_stack_;
  std::optional<ArenaContainer> cur_item_;
  Matrix ctm_ = Matrix::identity();
  std::shared_ptr<ImageWriter> image_writer_;
  const PDFDocument* doc_;
  ArenaContext arena_;
  std::vector<MarkedContentState> marked_content_stack_;
  std::size_t ignored_figures_ = 0;  // begin_figure calls past kMaxFigureDepth, still open
  std::optional<PdfError> error_;
  // The dash array last interned and its key.
  std::optional<std::pair<SharedValue<std::vector<double>>, DashId>> last_dash_;
  // Reused by paint_path: the letters and points of the path being classified.
  std::string shape_;
  std::vector<Point> points_;
};

}  // namespace kordune
