/*
 * Turns page dictionaries into PDFPage values and decodes their content streams. get_page_by_index
 * finds a page in the document's index, joins its dictionary with the inherited entries and hands
 * them to from_attrs, which fills in the boxes, rotation, unit, annotations and resources. Content
 * takes a separate path: list_content_streams gathers the streams, decode_content decodes them one
 * at a time, and both loaders charge the decoded bytes to one budget per call. No state is kept
 * here between calls.
 */
#include "core/document/pdf_page.h"

#include <unordered_map>

#include "core/document/page_index.h"
#include "core/document/page_tree.h"
#include "core/document/pdf_document.h"

namespace kordune {
namespace {

constexpr std::int64_t kFullTurn = 360;

// (rotate + 360) remainder 360 with the remainder taking the dividend's sign, so -450 gives -90
// as pages have always reported; computed without overflowing for extreme values.
std::int64_t normalise_rotation(std::int64_t rotate) {
  // Only values from -360 to -1 get the added turn: -90 becomes 270 and -360 becomes 0. The rest
  // skip the addition, which would overflow near the top of the 64-bit range.
  if (rotate >= -kFullTurn && rotate < 0) return (rotate + kFullTurn) % kFullTurn;
  return rotate % kFullTurn;  // adding a full turn changes no remainder of the same sign
}

// The streams a /Contents value lists, in order: the value itself, or each element of an
// array, resolved; each with the number of the object it was reached through (0 for a direct
// stream), which identifies repeats. Values that are not streams are left out.
struct ContentStream {
  // Holds the object, so that the stream pointer taken from it stays good while the stream is
  // decoded.
  PDFDocument::SharedObject object;
  std::uint32_t objid = 0;
};

// A missing or unresolvable /Contents gives an empty list. Repeated streams stay in it, since the
// two loaders treat them differently.
std::vector<ContentStream> list_content_streams(const PageAttrs& attrs, const PDFDocument& doc) {
  std::vector<ContentStream> out;
  const PDFObject* contents = attrs.get("Contents");
  if (contents == nullptr) return out;
  auto resolved = doc.resolve_shared(*contents);
  if (!resolved) return out;
  // Takes the raw value as well, because the resolved object does not tell which reference named
  // it. The number is that of the first reference, so one stream reached through two different
  // references counts as two.
  auto add = [&](const PDFObject& raw, PDFDocument::SharedObject object) {
    if (object->stream_if() == nullptr) return;
    const PDFObjRef* ref = raw.ref_if();
    out.push_back({std::move(object), ref != nullptr ? ref->objid : 0});
  };
  // An element that resolves to another array is dropped by add, as only one level is opened.
  // `resolved` must outlive this loop, because `array` points into its object.
  if (const PDFObject::Array* array = (*resolved)->array_if()) {
    for (const PDFObject& element : *array) {
      if (auto resolved_element = doc.resolve_shared(element)) add(element, *resolved_element);
    }
  } else {
    add(*contents, *resolved);
  }
  return out;
}

// The stream decoded to at most `budget` bytes, or nothing when it does not decode.
std::optional<std::vector<std::uint8_t>> decode_content(const PDFStream& stream,
                                                        const PDFDocument& doc,
                                                        std::size_t budget) {
  auto decoded = doc.decode_stream_with_objid(
      stream, stream.objid.value_or(0), static_cast<std::uint16_t>(stream.genno.value_or(0)),
      budget);
  if (!decoded) return std::nullopt;
  // The callers subtract this size from an unsigned budget, so a longer result would wrap it round
  // to a huge number.
  if (decoded->size() > budget) decoded->resize(budget);  // a stream stored without filters
  return std::move(*decoded);
}

// The box a /MediaBox value gives, else the nearest usable one up the tree, else the default.
Rect mediabox_of(const PDFObject* value, const InheritedNode* parent, const PDFDocument& doc) {
  // A value such as [0 0 612] has only three numbers, so it does not parse and the search goes on
  // to the parent.
  if (value != nullptr) {
    if (std::optional<Rect> own = PDFPage::parse_box_obj(*value, doc)) return *own;
  }
  if (parent != nullptr && parent->usable_mediabox()) return *parent->usable_mediabox();
  return PDFPage::kDefaultMediaBox;
}

}  // namespace

std::optional<Rect> PDFPage::parse_box_obj(const PDFObject& value, const PDFDocument& doc) {
  // A direct value is read where it stands: an inherited one is shared by every page.
  PDFDocument::SharedObject resolved;
  if (value.ref_if() != nullptr) {
    auto looked_up = doc.resolve_shared(value);
    if (!looked_up) return std::nullopt;
    resolved = std::move(*looked_up);
  }
  // `resolved` is empty for a direct value. It is declared outside the branch above because
  // `array` points into the object it holds until the end of the method.
  const PDFObject::Array* array = (resolved ? *resolved : value).array_if();
  if (array == nullptr || array->size() != 4) return std::nullopt;
  std::array<double, 4> numbers{};
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // One bad element refuses the whole box: in [0 0 7 0 R 792] the third element is a reference,
    // not a number.
    std::optional<double> number = (*array)[i].number_if();  // elements are not resolved
    if (!number) return std::nullopt;
    numbers[i] = *number;
  }
  return Rect{numbers[0], numbers[1], numbers[2], numbers[3]};
}

std::optional<Rect> PDFPage::parse_box(const Dict& dict, std::string_view key,
                                       const PDFDocument& doc) {
  const PDFObject* value = dict.get(key);
  if (value == nullptr) return std::nullopt;
  return parse_box_obj(*value, doc);
}

std::optional<Rect> PDFPage::parse_box(const PageAttrs& attrs, std::string_view key,
                                       const PDFDocument& doc) {
  const PDFObject* value = attrs.get(key);
  if (value == nullptr) return std::nullopt;
  return parse_box_obj(*value, doc);
}

Rect PDFPage::mediabox_for(const Dict& page, const InheritedNode* parent,
                           const PDFDocument& doc) {
  return mediabox_of(page.get("MediaBox"), parent, doc);
}

Rect PDFPage::mediabox_for(const PageAttrs& page, const InheritedNode* parent,
                           const PDFDocument& doc) {
  return mediabox_of(page.get("MediaBox"), parent, doc);
}

// No unusable entry fails the page here: the field concerned keeps its default or takes its
// fallback.
Result<PDFPage> PDFPage::from_attrs(std::uint32_t pageid, PageAttrs attrs,
                                    std::optional<std::string> label, const PDFDocument& doc,
                                    const InheritedNode* parent) {
  PDFPage page;
  page.mediabox = mediabox_for(attrs, parent, doc);
  page.cropbox = parse_box(attrs, "CropBox", doc);
  // Needs the media box to be set already. A crop box that is present but does not parse is
  // replaced too, whereas the three boxes below stay empty in that case.
  if (!page.cropbox) page.cropbox = page.mediabox;
  page.bleedbox = parse_box(attrs, "BleedBox", doc);
  page.trimbox = parse_box(attrs, "TrimBox", doc);
  page.artbox = parse_box(attrs, "ArtBox", doc);

  const PDFObject* rotate = attrs.get("Rotate");
  // The value is not resolved: a /Rotate that is not a direct integer leaves the rotation at 0.
  if (rotate != nullptr && rotate->int_if() != nullptr) {
    page.rotate = normalise_rotation(*rotate->int_if());
  }
  const PDFObject* user_unit = attrs.get("UserUnit");
  if (user_unit != nullptr) page.user_unit = user_unit->number_if().value_or(1.0);
  if (const PDFObject* annots = attrs.get("Annots")) page.annots = *annots;
  // A reference that does not resolve leaves the page with the empty default dictionary.
  if (const PDFObject* resources = attrs.get("Resources")) {
    if (resources->ref_if() == nullptr) {
      // Direct (an inherited one too): shared as it stands, not copied for the page.
      page.resources = SharedDict::of_object(attrs.get_shared("Resources"));
    } else if (auto resolved = doc.resolve_shared(*resources)) {
      page.resources = SharedDict::of_object(std::move(*resolved));
    }
  }

  page.pageid = pageid;
  page.label = std::move(label);
  // Moved last, because the pointers read above point into the dictionaries that `attrs` holds.
  page.attrs = std::move(attrs);
  return page;
}

std::vector<std::vector<std::uint8_t>> PDFPage::parse_contents(const PageAttrs& attrs,
                                                               const PDFDocument& doc) {
  std::vector<std::vector<std::uint8_t>> out;
  // With a limit of 100, two unfiltered streams of 60 and 70 bytes come out as 60 and 40 bytes,
  // and a third is not decoded at all.
  std::size_t budget = doc.limits().max_decoded_stream_bytes;
  for (const ContentStream& content : list_content_streams(attrs, doc)) {
    if (budget == 0) break;
    if (auto decoded = decode_content(*content.object->stream_if(), doc, budget)) {
      budget -= decoded->size();
      out.push_back(std::move(*decoded));
    }
  }
  return out;
}

std::vector<SharedBytes> PDFPage::load_content_segments(const PageAttrs& attrs,
                                                        const PDFDocument& doc) {
  std::vector<SharedBytes> out;
  // Lives for this call only, so sharing is between the segments of one page and not between
  // pages.
  std::unordered_map<std::uint32_t, SharedBytes> decoded_by_objid;
  std::size_t budget = doc.limits().max_decoded_stream_bytes;
  for (const ContentStream& content : list_content_streams(attrs, doc)) {
    if (budget == 0) break;
    // Direct streams all carry number 0 and cannot be told apart by it, so they are neither looked
    // up nor recorded.
    if (content.objid != 0) {
      if (auto seen = decoded_by_objid.find(content.objid); seen != decoded_by_objid.end()) {
        // A repeat costs no budget: with a limit of 100 and a 60-byte stream listed twice, both
        // segments have 60 bytes and 40 remain. parse_contents would cut the second to 40.
        out.push_back(seen->second);
        continue;
      }
    }
    auto decoded = decode_content(*content.object->stream_if(), doc, budget);
    // A failed stream is not recorded and costs nothing, so a repeat of it is tried again.
    if (!decoded) continue;
    // Charged before the next line moves the bytes out of `decoded`.
    budget -= decoded->size();
    SharedBytes bytes = SharedBytes::from_vector(std::move(*decoded));
    if (content.objid != 0) decoded_by_objid.emplace(content.objid, bytes);
    out.push_back(std::move(bytes));
  }
  return out;
}

std::vector<std::vector<std::uint8_t>> PDFPage::get_contents(const PDFPage& page,
                                                             const PDFDocument& doc) {
  // The page is const and the result is not stored in it, so a page with empty `contents` is
  // decoded anew at every call.
  if (!page.contents.empty()) return page.contents;
  return parse_contents(page.attrs, doc);
}

PageIterator PDFPage::create_pages(const PDFDocument& doc) { return PageIterator(doc); }

Result<PDFPage> PDFPage::get_page_by_index(const PDFDocument& doc, std::size_t position) {
  const PageIndex& index = doc.page_index();
  // Positions count from 0, so an empty index refuses every position.
  if (position >= index.len()) {
    return fail(PdfError::invalid_argument("page index out of range"));
  }
  const PageRef& ref = index.pages()[position];
  auto object = KD_TRY(doc.getobj_shared(ref.objid));
  if (object->dict_if() == nullptr) return fail(PdfError::syntax_error("Page object missing dict"));
  PageAttrs attrs(SharedDict::of_object(std::move(object)), ref.inherited);
  // The inherited node serves twice: within `attrs`, and as the parent whose media box is taken
  // when the page's own value does not parse.
  return from_attrs(ref.objid, std::move(attrs), ref.label, doc, ref.inherited.get());
}

}  // namespace kordune
