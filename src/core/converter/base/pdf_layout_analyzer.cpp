/*
 * Gathers the drawing calls of a page as arena records and hands them on as an ArenaPage or a
 * finished LTPage. begin_page opens the container that append fills; begin_figure sets it aside on
 * stack_ and opens another, and end_figure puts the filled one into its parent as a single record.
 * end_page takes the records from end_page_arena, materialises them and only then resets the
 * arena, since the records point into it. A failed interning does not stop the page.
 */
#include "core/converter/base/pdf_layout_analyzer.h"

#include <array>
#include <cmath>
#include <new>
#include <utility>

#include "core/converter/base/arena_materialize.h"
#include "core/converter/base/image_colorspace.h"

namespace kordune {

PDFLayoutAnalyzer::PDFLayoutAnalyzer(std::optional<LAParams> laparams, std::int32_t pageno,
                                     ArenaContext arena,
                                     std::shared_ptr<ImageWriter> image_writer,
                                     const PDFDocument* doc)
    : pageno_(pageno),
      laparams_(std::move(laparams)),
      image_writer_(std::move(image_writer)),
      doc_(doc),
      arena_(arena) {}

// Takes all four corners through the matrix, because a rotation or a flip changes which of them
// are the extremes.
void PDFLayoutAnalyzer::begin_page(const Rect& mediabox, const Matrix& ctm) {
  const Point corners[4] = {
      apply_matrix_pt(ctm, {mediabox.x0, mediabox.y0}),
      apply_matrix_pt(ctm, {mediabox.x0, mediabox.y1}),
      apply_matrix_pt(ctm, {mediabox.x1, mediabox.y0}),
      apply_matrix_pt(ctm, {mediabox.x1, mediabox.y1}),
  };
  double min_x = corners[0].x, max_x = corners[0].x;
  double min_y = corners[0].y, max_y = corners[0].y;
  for (const Point& p : corners) {
    // fmin and fmax give the other operand when one is NaN.
    min_x = std::fmin(min_x, p.x);
    max_x = std::fmax(max_x, p.x);
    min_y = std::fmin(min_y, p.y);
    max_y = std::fmax(max_y, p.y);
  }
  // Sections left open by an earlier page must not lend their tag or MCID to this one;
  // end_page_arena by itself does not clear them.
  marked_content_stack_.clear();
  // Only the size is kept and the origin becomes zero: corners spanning x 10 to 210 and y 20 to
  // 320 give the box 0, 0, 200, 300.
  cur_item_ = new_container(Rect{0.0, 0.0, std::abs(min_x - max_x), std::abs(min_y - max_y)});
}

void PDFLayoutAnalyzer::begin_figure(std::string_view name, const FigureBox& box,
                                     const Matrix& matrix) {
  // Tested before anything is pushed, so an ignored figure leaves both stacks and the current
  // container as they were.
  if (figure_stack_.size() >= kMaxFigureDepth) {
    ++ignored_figures_;
    return;
  }
  // With no page begun there is nothing to set aside, yet a figure state is still pushed below;
  // end_figure then finds no parent and drops the records.
  if (cur_item_) stack_.push_back(std::move(*cur_item_));
  const StringId name_id = intern(name);
  const Matrix combined = mult_matrix(matrix, ctm_);
  const double x1 = box.x + box.width;
  const double y1 = box.y + box.height;
  const Point corners[4] = {
      apply_matrix_pt(combined, {box.x, box.y}),
      apply_matrix_pt(combined, {box.x, y1}),
      apply_matrix_pt(combined, {x1, box.y}),
      apply_matrix_pt(combined, {x1, y1}),
  };
  // Starts from a corner rather than from zero, which would stretch the box of a distant figure to
  // the origin. Unlike the page's box, this one keeps its position.
  Rect fig_bbox{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const Point& p : corners) {
    fig_bbox.x0 = std::fmin(fig_bbox.x0, p.x);
    fig_bbox.y0 = std::fmin(fig_bbox.y0, p.y);
    fig_bbox.x1 = std::fmax(fig_bbox.x1, p.x);
    fig_bbox.y1 = std::fmax(fig_bbox.y1, p.y);
  }
  figure_stack_.push_back(FigureState{name_id, box, combined});
  cur_item_ = new_container(fig_bbox);
}

void PDFLayoutAnalyzer::end_figure() {
  // Ignored figures are the innermost ones, so their ends arrive first and are counted off before
  // a real figure is closed.
  if (ignored_figures_ > 0) {
    --ignored_figures_;
    return;
  }
  if (!cur_item_) return;
  ArenaContainer figure = std::move(*cur_item_);
  cur_item_.reset();
  std::optional<FigureState> state;
  if (!figure_stack_.empty()) {
    state = figure_stack_.back();
    figure_stack_.pop_back();
  }
  std::optional<ArenaContainer> parent;
  if (state && !stack_.empty()) {
    parent = std::move(stack_.back());
    stack_.pop_back();
  }
  // An end_figure without its begin_figure drops the records; nothing receives records until
  // the next begin_page.
  if (!state || !parent) return;
  // The span refers to records in the arena's storage, not in the local container, so the figure's
  // record can use them until the arena is reset.
  const std::span<const ArenaItem> items = figure.items.span();
  parent->items.push_back(ArenaItem{ArenaFigure{state->name, state->bbox, state->matrix,
                                                items.data(), items.size()}});
  cur_item_ = std::move(parent);
}

void PDFLayoutAnalyzer::render_image(std::string_view name, const PDFStream& stream) {
  // Images count only inside a figure, and take that figure's box as their own.
  if (!in_figure()) return;
  const Rect bbox = cur_item_ ? cur_item_->bbox : Rect{};
  ArenaImage image;
  image.bbox = bbox;
  // Each attribute under its full or its abbreviated key; a value of another type counts as
  // absent, or as the default.
  const auto int32_of = [](const PDFObject* value) -> std::optional<std::int32_t> {
    const std::int64_t* n = value ? value->int_if() : nullptr;
    if (!n) return std::nullopt;
    // The unsigned casts keep the low 32 bits, so 4294967297 becomes 1 rather than being rejected.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(*n)));
  };
  image.width = int32_of(stream.get_any({"Width", "W"}));
  image.height = int32_of(stream.get_any({"Height", "H"}));
  const PDFObject* mask = stream.get_any({"ImageMask", "IM"});
  image.imagemask = mask && mask->bool_if() ? *mask->bool_if() : false;
  image.bits = int32_of(stream.get_any({"BitsPerComponent", "BPC"})).value_or(1);
  const PDFObject* cs = stream.get_any({"ColorSpace", "CS"});
  // Without a document, the record gets only the names written inline. export_image collects them
  // again with doc_, so the writer's list can be longer than the record's.
  const std::vector<std::string> colorspace = image_colorspace_names(cs, nullptr);
  image.name = intern(name);
  BumpList<StringId> keys(arena_.bump());
  for (const std::string& n : colorspace) keys.push_back(intern(n));
  image.colorspace = keys.span();
  if (image_writer_) export_image(name, stream, image, cs);
  append(ArenaItem{image});
}

void PDFLayoutAnalyzer::export_image(std::string_view name, const PDFStream& stream,
                                     const ArenaImage& image, const PDFObject* colorspace) {
  // The answer, a file name or an error, does not change the page, and neither does running
  // out of memory for this one image: its buffers are gone once the exception is caught.
  try {
    const std::vector<std::string> names = image_colorspace_names(colorspace, doc_);
    (void)image_writer_->export_image(name, stream, ImageSrcSize{image.width, image.height},
                                      image.bits, names);
  } catch (const std::bad_alloc&) {
  }
}

void PDFLayoutAnalyzer::begin_tag(const PSLiteral& tag, const PDFStackValue::Dict* props) {
  MarkedContentState state;
  if (props) {
    if (const PDFStackValue* value = props->get("MCID")) {
      if (const std::int64_t* n = value->int_if()) {
        state.mcid = static_cast<std::int32_t>(static_cast<std::uint32_t>(
            static_cast<std::uint64_t>(*n)));
      }
    }
  }
  state.tag = intern(tag.name);
  state.mcid_in_force = state.mcid;
  // A section without an MCID takes over the one in force around it: inside a section with MCID 5
  // it also reports 5. Popping it brings back the outer state with no search.
  if (!state.mcid_in_force && !marked_content_stack_.empty()) {
    state.mcid_in_force = marked_content_stack_.back().mcid_in_force;
  }
  marked_content_stack_.push_back(state);
}

void PDFLayoutAnalyzer::end_tag() {
  // An end without an open section is ignored.
  if (!marked_content_stack_.empty()) marked_content_stack_.pop_back();
}

std::optional<std::int32_t> PDFLayoutAnalyzer::current_mcid() const {
  if (marked_content_stack_.empty()) return std::nullopt;
  return marked_content_stack_.back().mcid_in_force;
}

StringId PDFLayoutAnalyzer::current_tag_key() const {
  return marked_content_stack_.empty() ? kNoString : marked_content_stack_.back().tag;
}

std::optional<ArenaPage> PDFLayoutAnalyzer::end_page_arena() {
  if (!stack_.empty()) {
    // The interpreter pairs every begin_figure with an end_figure, so only a caller driving
    // the device by hand gets here. The page is dropped.
    note_error(PdfError::invalid_argument("stack not empty"));
    stack_.clear();
    figure_stack_.clear();
    ignored_figures_ = 0;
    cur_item_.reset();
    return std::nullopt;
  }
  if (!cur_item_) return std::nullopt;
  // The page holds a span, not a copy, so it must be read before release_records runs.
  ArenaPage page{pageno_, cur_item_->bbox, 0.0, cur_item_->items.span()};
  cur_item_.reset();
  // Reached only when a page is handed out; a dropped page does not use up a number.
  ++pageno_;
  return page;
}

std::optional<LTPage> PDFLayoutAnalyzer::end_page() {
  std::optional<ArenaPage> records = end_page_arena();
  if (!records) return std::nullopt;
  if (!laparams_) {
    // Materialising has to come before the release, and the release happens on failure too, so the
    // next page starts with an empty arena either way.
    Result<LTPage> page = materialize(*records, arena_);
    release_records();
    if (!page) {
      note_error(std::move(page).error());
      return std::nullopt;
    }
    return std::move(*page);
  }
  // The analysis takes the characters apart from the other items, so they are made that way
  // rather than as items of the page first.
  Result<MaterializedParts> parts = materialize_parts(*records, arena_);
  release_records();
  if (!parts) {
    note_error(std::move(parts).error());
    return std::nullopt;
  }
  // Runs after the reset, which is possible because the parts own everything they hold.
  parts->page.analyze_parts(std::move(parts->chars), std::move(parts->others), *laparams_,
                            text_groups_);
  return std::move(parts->page);
}

// The last dash's key and the tags of open sections were issued by the arena being reset, so
// keeping them would leave keys that no longer stand for their values.
void PDFLayoutAnalyzer::release_records() {
  arena_.arena().reset();
  last_dash_.reset();
  marked_content_stack_.clear();
}

void PDFLayoutAnalyzer::append(const ArenaItem& item) {
  if (cur_item_) cur_item_->items.push_back(item);
}

StringId PDFLayoutAnalyzer::intern(std::string_view text) {
  Result<StringId> id = arena_.intern(text);
  if (!id) {
    note_error(std::move(id).error());
    return kNoString;
  }
  return *id;
}

ColorId PDFLayoutAnalyzer::intern_color(const Color& color) {
  std::array<double, 4> buffer;
  Result<ColorId> id = arena_.intern_color(color.components(buffer));
  if (!id) {
    note_error(std::move(id).error());
    return 0;
  }
  return *id;
}

// An interning failure leaves kNoString or colour 0 in its field and is noted, so the caller gets
// a style either way and the glyph can still be recorded.
GlyphStyle PDFLayoutAnalyzer::glyph_style(std::string_view fontname, const PDFGraphicState& gs) {
  GlyphStyle style;
  style.fontname = intern(fontname);
  style.ncolor = intern_color(gs.ncolor);
  style.scolor = intern_color(gs.scolor);
  style.tag = current_tag_key();
  style.ncs_name = intern(gs.ncs.name);
  style.scs_name = intern(gs.scs.name);
  style.mcid = current_mcid();
  return style;
}

void PDFLayoutAnalyzer::note_error(PdfError error) {
  if (!error_) error_ = std::move(error);
}

// Nothing here clears the kept error, so it is still reported after later pages of the same
// device.
Result<void> PDFLayoutAnalyzer::status() const {
  if (error_) return fail(*error_);
  return {};
}

}  // namespace kordune
