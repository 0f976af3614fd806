// Reading the catalog's /PageLabels number tree into sorted label ranges.
#include <algorithm>
#include <unordered_set>

#include "core/document/page_labels.h"
#include "core/document/pdf_document.h"

namespace kordune {
namespace {

// Number trees are a few levels deep; deeper nodes are skipped so that a long chain of kids
// cannot exhaust the call stack.
constexpr std::size_t kMaxLabelTreeDepth = 64;

// The set of nodes already read belongs to the reader, so each parse makes a fresh one; a reused
// reader would skip nodes it met earlier.
class NumberTreeReader {
 public:
  explicit NumberTreeReader(const PDFDocument& doc) : doc_(doc) {}

  // Each indirect node is read once: a kid that leads back to a node already read (a cycle, or
  // a node listed twice) is skipped.
  void mark_read(const PDFObject& reference) {
    if (const PDFObjRef* ref = reference.ref_if()) read_.insert(ref->objid);
  }

  // Appends the node's own /Nums pairs, then recurses into its /Kids, so `out` follows tree order.
  // The first error ends the whole read, and `out` may then hold part of the ranges.
  Result<void> read(const Dict& node, std::size_t depth, std::vector<LabelRange>& out) {
    if (const PDFObject* nums_value = node.get("Nums")) {
      auto nums = KD_TRY(doc_.resolve_shared(*nums_value));
      const PDFObject::Array* array = nums->array_if();
      if (array == nullptr) return fail(PdfError::type_error("array", nums->type_name()));
      // Keys and values alternate; an unpaired last key is dropped, so five elements give the
      // pairs at 0 and 2.
      for (std::size_t i = 0; i + 1 < array->size(); i += 2) {
        const PDFObject& key = (*array)[i];
        if (key.int_if() == nullptr) return fail(PdfError::type_error("int", key.type_name()));
        auto value = KD_TRY(doc_.resolve_shared((*array)[i + 1]));
        // A value that is no dictionary still starts a range, with neither style nor prefix, and
        // so ends the range before it.
        out.push_back(LabelRange{*key.int_if(), value->dict_if() ? *value->dict_if() : Dict()});
      }
    }
    if (const PDFObject* kids_value = node.get("Kids")) {
      auto kids = KD_TRY(doc_.resolve_shared(*kids_value));
      const PDFObject::Array* array = kids->array_if();
      if (array == nullptr) return fail(PdfError::type_error("array", kids->type_name()));
      for (const PDFObject& kid_value : *array) {
        if (const PDFObjRef* ref = kid_value.ref_if(); ref && read_.contains(ref->objid)) continue;
        // Marked before the recursion, so that a node listing itself is not entered again.
        mark_read(kid_value);
        auto kid = KD_TRY(doc_.resolve_shared(kid_value));
        if (kid->dict_if() == nullptr) return fail(PdfError::type_error("dict", kid->type_name()));
        if (depth + 1 >= kMaxLabelTreeDepth) continue;
        KD_TRY_VOID(read(*kid->dict_if(), depth + 1, out));
      }
    }
    return {};
  }

 private:
  const PDFDocument& doc_;
  std::unordered_set<std::uint32_t> read_;
};

Result<std::vector<LabelRange>> read_sorted(NumberTreeReader& reader, const Dict& root) {
  std::vector<LabelRange> ranges;
  KD_TRY_VOID(reader.read(root, 0, ranges));
  // Stability matters: ranges with the same first page keep their tree order, and PageLabels::next
  // lets the last of them apply.
  std::ranges::stable_sort(ranges, {}, &LabelRange::first_page);
  return ranges;
}

}  // namespace

Result<std::vector<LabelRange>> PageLabels::parse_number_tree(const PDFDocument& doc,
                                                              const Dict& node) {
  NumberTreeReader reader(doc);
  return read_sorted(reader, node);
}

Result<PageLabels> PageLabels::read(const PDFDocument& doc, std::size_t page_count) {
  const PDFObject* entry = doc.catalog().get("PageLabels");
  if (entry == nullptr) return fail(PdfError::no_page_labels());
  auto root = KD_TRY(doc.resolve_shared(*entry));
  if (root->dict_if() == nullptr) return fail(PdfError::type_error("dict", root->type_name()));
  NumberTreeReader reader(doc);
  // read() marks only kids, so the root is marked here; otherwise a kid pointing back to it would
  // add its ranges twice.
  reader.mark_read(*entry);
  std::vector<LabelRange> ranges = KD_TRY(read_sorted(reader, *root->dict_if()));
  // from_ranges would turn an empty list into one unstyled range, giving empty labels instead of
  // this error.
  if (ranges.empty()) return fail(PdfError::no_page_labels());
  return from_ranges(std::move(ranges), page_count);
}

}  // namespace kordune
