// PDFPage: the engine's description of one page: its dictionary after inheritance, label, boxes
// as stored, rotation, annotations, resources and user unit. Content streams are decoded on
// demand (get_contents), never while a page is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/page_attrs.h"
#include "core/model/object.h"
#include "core/model/shared_bytes.h"
#include "core/model/shared_dict.h"
#include "core/result.h"
#include "core/utils/geometry.h"

namespace kordune {

class InheritedNode;
class PDFDocument;
class PageIterator;

struct PDFPage {
  // The object number of the page object.
  std::uint32_t pageid = 0;
  // The page dictionary with the inherited entries (tree pages) or as stored (pages found by
  // scanning the whole document).
  PageAttrs attrs;
  std::optional<std::string> label;
  // Boxes in the order written (x0, y0, x1, y1), not normalised: an inverted box stays inverted.
  // A built page always has a media box (mediabox_for) and a crop box (the media box when none
  // is given).
  std::optional<Rect> mediabox;
  std::optional<Rect> cropbox;
  std::optional<Rect> bleedbox;
  std::optional<Rect> trimbox;
  std::optional<Rect> artbox;
  // Degrees: (/Rotate + 360) remainder 360, the remainder taking the sign of the dividend.
  std::int64_t rotate = 0;
  // The /Annots value exactly as stored (a reference stays a reference).
  std::optional<PDFObject> annots;
  // The resolved /Resources dictionary, empty when the page has none; shared with the document's
  // object cache and the other pages that name the same dictionary.
  SharedDict resources;
  // Decoded content streams; empty in every page built from a dictionary.
  std::vector<std::vector<std::uint8_t>> contents;
  double user_unit = 1.0;

  // What a page shows when no usable media box is found for it: US Letter, as every reader
  // and the page interpreter take such a page.
  static constexpr Rect kDefaultMediaBox{0.0, 0.0, 612.0, 792.0};

  // A page from its (already inherited) dictionary; `parent` is the node of its parent /Pages
  // (null for pages found by scanning), which supplies the media box when the page's own is
  // missing or unusable.
  static Result<PDFPage> from_attrs(std::uint32_t pageid, PageAttrs attrs,
                                    std::optional<std::string> label, const PDFDocument& doc,
                                    const InheritedNode* parent = nullptr);

  // The media box of a page whose dictionary is `page` (own or inherited entries alike): its
  // /MediaBox when that reads as a box, else the nearest usable one up the page tree from
  // `parent`, else kDefaultMediaBox. One unusable box never fails a page or a document.
  static Rect mediabox_for(const Dict& page, const InheritedNode* parent, const PDFDocument& doc);
  static Rect mediabox_for(const PageAttrs& page, const InheritedNode* parent,
                           const PDFDocument& doc);

  // The box stored under `key`: the value resolved, then exactly four numbers (not resolved).
  static std::optional<Rect> parse_box(const Dict& dict, std::string_view key,
                                       const PDFDocument& doc);
  static std::optional<Rect> parse_box(const PageAttrs& attrs, std::string_view key,
                                       const PDFDocument& doc);
  static std::optional<Rect> parse_box_obj(const PDFObject& value, const PDFDocument& doc);

  // The decoded content streams of a page dictionary's /Contents, one per stream, in order;
  // streams that cannot be resolved or decoded are left out. Never fails. The streams together
  // hold at most the document's limit for one decoded stream (each copy counted): content past
  // it is dropped, as a damaged stream's would be.
  static std::vector<std::vector<std::uint8_t>> parse_contents(const PageAttrs& attrs,
                                                               const PDFDocument& doc);
  // The same streams as shared segments, for interpreting them: a stream listed several times
  // is decoded once and shared, and the limit counts each distinct stream once.
  static std::vector<SharedBytes> load_content_segments(const PageAttrs& attrs,
                                                        const PDFDocument& doc);
  // The page's `contents` when it holds any, else parse_contents of its dictionary.
  static std::vector<std::vector<std::uint8_t>> get_contents(const PDFPage& page,
                                                             const PDFDocument& doc);

  // The document's pages in order (page_tree.h).
  static PageIterator create_pages(const PDFDocument& doc);

  // A newly built page at `position` of the document's page index; InvalidArgument "page index
  // out of range" past the last page.
  static Result<PDFPage> get_page_by_index(const PDFDocument& doc, std::size_t position);
};

}  // namespace kordune
