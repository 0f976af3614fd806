#include "core/document/pdf_page.h"

#include "core/document/page_index.h"
#include "core/document/page_tree.h"
#include "core/document/pdf_document.h"

namespace kordune {
namespace {

constexpr std::int64_t kFullTurn = 360;

// (rotate + 360) remainder 360 with the remainder taking the dividend's sign, so -450 gives -90
// as pages have always reported; computed without overflowing for extreme values.
std::int64_t normalise_rotation(std::int64_t rotate) {
  if (rotate >= -kFullTurn && rotate < 0) return (rotate + kFullTurn) % kFullTurn;
  return rotate % kFullTurn;  // adding a full turn changes no remainder of the same sign
}

// The decoded bytes of a resolved /Contents value when it is a stream that decodes.
std::optional<std::vector<std::uint8_t>> decode_content(const PDFObject& resolved,
                                                        const PDFDocument& doc) {
  const PDFStream* stream = resolved.stream_if();
  if (stream == nullptr) return std::nullopt;
  auto decoded = doc.decode_stream_with_objid(*stream, stream->objid.value_or(0),
                                              static_cast<std::uint16_t>(stream->genno.value_or(0)));
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

}  // namespace

std::optional<Rect> PDFPage::parse_box_obj(const PDFObject& value, const PDFDocument& doc) {
  auto resolved = doc.resolve_shared(value);
  if (!resolved) return std::nullopt;
  const PDFObject::Array* array = (*resolved)->array_if();
  if (array == nullptr || array->size() != 4) return std::nullopt;
  std::array<double, 4> numbers{};
  for (std::size_t i = 0; i < numbers.size(); ++i) {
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

Rect PDFPage::mediabox_for(const Dict& page, const InheritedNode* parent,
                           const PDFDocument& doc) {
  if (std::optional<Rect> own = parse_box(page, "MediaBox", doc)) return *own;
  if (parent != nullptr && parent->usable_mediabox()) return *parent->usable_mediabox();
  return kDefaultMediaBox;
}

Result<PDFPage> PDFPage::from_attrs(std::uint32_t pageid, Dict attrs,
                                    std::optional<std::string> label, const PDFDocument& doc,
                                    const InheritedNode* parent) {
  PDFPage page;
  page.mediabox = mediabox_for(attrs, parent, doc);
  page.cropbox = parse_box(attrs, "CropBox", doc);
  if (!page.cropbox) page.cropbox = page.mediabox;
  page.bleedbox = parse_box(attrs, "BleedBox", doc);
  page.trimbox = parse_box(attrs, "TrimBox", doc);
  page.artbox = parse_box(attrs, "ArtBox", doc);

  const PDFObject* rotate = attrs.get("Rotate");
  if (rotate != nullptr && rotate->int_if() != nullptr) {
    page.rotate = normalise_rotation(*rotate->int_if());
  }
  const PDFObject* user_unit = attrs.get("UserUnit");
  if (user_unit != nullptr) page.user_unit = user_unit->number_if().value_or(1.0);
  if (const PDFObject* annots = attrs.get("Annots")) page.annots = *annots;
  if (const PDFObject* resources = attrs.get("Resources")) {
    auto resolved = doc.resolve_shared(*resources);
    if (resolved && (*resolved)->dict_if() != nullptr) page.resources = *(*resolved)->dict_if();
  }

  page.pageid = pageid;
  page.label = std::move(label);
  page.attrs = std::move(attrs);
  return page;
}

std::vector<std::vector<std::uint8_t>> PDFPage::parse_contents(const Dict& attrs,
                                                               const PDFDocument& doc) {
  std::vector<std::vector<std::uint8_t>> out;
  const PDFObject* contents = attrs.get("Contents");
  if (contents == nullptr) return out;
  auto resolved = doc.resolve_shared(*contents);
  if (!resolved) return out;
  if (const PDFObject::Array* array = (*resolved)->array_if()) {
    for (const PDFObject& element : *array) {
      auto resolved_element = doc.resolve_shared(element);
      if (!resolved_element) continue;
      if (auto decoded = decode_content(**resolved_element, doc)) out.push_back(std::move(*decoded));
    }
  } else if (auto decoded = decode_content(**resolved, doc)) {
    out.push_back(std::move(*decoded));
  }
  return out;
}

std::vector<std::vector<std::uint8_t>> PDFPage::get_contents(const PDFPage& page,
                                                             const PDFDocument& doc) {
  if (!page.contents.empty()) return page.contents;
  return parse_contents(page.attrs, doc);
}

PageIterator PDFPage::create_pages(const PDFDocument& doc) { return PageIterator(doc); }

Result<PDFPage> PDFPage::get_page_by_index(const PDFDocument& doc, std::size_t position) {
  const PageIndex& index = doc.page_index();
  if (position >= index.len()) {
    return fail(PdfError::invalid_argument("page index out of range"));
  }
  const PageRef& ref = index.pages()[position];
  auto object = KD_TRY(doc.getobj_shared(ref.objid));
  if (object->dict_if() == nullptr) return fail(PdfError::syntax_error("Page object missing dict"));
  Dict attrs = *object->dict_if();
  if (ref.inherited) ref.inherited->apply_to(attrs);
  return from_attrs(ref.objid, std::move(attrs), ref.label, doc, ref.inherited.get());
}

}  // namespace kordune
