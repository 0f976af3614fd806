/*
 * Turns marked-content properties into PDFStackValue trees by recursive descent, with one
 * Converter per conversion. Content operands go through token; document objects go through object,
 * which hands references to reference, and that resolves the target and calls object again. The
 * calls share one running count of values and one list of references being followed.
 * props_from_token chooses the route: an inline dictionary goes straight to token_dict, a name is
 * looked up under Properties and its entry converted as a document object.
 */
#include "core/interp/property_list.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/document/pdf_document.h"
#include "core/interp/detail/resolved_value.h"

namespace kordune {
namespace {

// One conversion: the budget of values and the references being converted on the current path.
class Converter {
 public:
  explicit Converter(const PDFDocument* doc) : doc_(doc) {}

  std::optional<PDFStackValue> token(const PSToken& t, std::size_t depth) {
    if (!admit(depth)) return std::nullopt;
    switch (t.kind()) {
      case PSToken::Kind::Int:
        return PDFStackValue::integer(*t.int_if());
      case PSToken::Kind::Real:
        return PDFStackValue::real(*t.real_if());
      case PSToken::Kind::Bool:
        return PDFStackValue::boolean(*t.bool_if());
      case PSToken::Kind::Literal:
        return PDFStackValue::name(*t.literal_if());
      case PSToken::Kind::String:
        return PDFStackValue::string(*t.string_if());
      case PSToken::Kind::Array: {
        PDFStackValue::Array items;
        items.reserve(t.array_if()->size());
        for (const PSToken& item : *t.array_if()) {
          // Elements that give nothing leave no gap: a keyword between 1 and 2 yields the
          // two-element array 1, 2, so later positions shift.
          if (auto value = token(item, depth + 1)) items.push_back(std::move(*value));
        }
        return PDFStackValue::array(std::move(items));
      }
      case PSToken::Kind::Dict:
        return PDFStackValue::dict(token_dict(*t.dict_if(), depth));
      case PSToken::Kind::Keyword:
        break;
    }
    return std::nullopt;
  }

  // Admits only the values: token has already counted the dictionary, and when props_from_token
  // calls this directly the dictionary goes uncounted and its values start at depth 1.
  PDFStackValue::Dict token_dict(const PSToken::Dict& dict, std::size_t depth) {
    PDFStackValue::Dict entries;
    entries.reserve(dict.size());
    for (const auto& [key, item] : dict) {
      if (auto value = token(item, depth + 1)) entries.set(key, std::move(*value));
    }
    return entries;
  }

  std::optional<PDFStackValue> object(const PDFObject& o, std::size_t depth) {
    if (!admit(depth)) return std::nullopt;
    switch (o.kind()) {
      case PDFObject::Kind::Bool:
        return PDFStackValue::boolean(*o.bool_if());
      case PDFObject::Kind::Int:
        return PDFStackValue::integer(*o.int_if());
      case PDFObject::Kind::Real:
        return PDFStackValue::real(*o.real_if());
      case PDFObject::Kind::Name:
        return PDFStackValue::name(*o.name_if());
      case PDFObject::Kind::String:
        return PDFStackValue::string(*o.string_if());
      case PDFObject::Kind::Array: {
        PDFStackValue::Array items;
        items.reserve(o.array_if()->size());
        for (const PDFObject& item : *o.array_if()) {
          if (auto value = object(item, depth + 1)) items.push_back(std::move(*value));
        }
        return PDFStackValue::array(std::move(items));
      }
      case PDFObject::Kind::Dict: {
        PDFStackValue::Dict entries;
        entries.reserve(o.dict_if()->size());
        for (const auto& [key, item] : *o.dict_if()) {
          if (auto value = object(item, depth + 1)) entries.set(key, std::move(*value));
        }
        return PDFStackValue::dict(std::move(entries));
      }
      case PDFObject::Kind::Ref:
        // The reference was admitted above and its target is admitted again one level deeper, so
        // following it costs two values.
        return reference(o, depth);
      case PDFObject::Kind::Null:
      case PDFObject::Kind::Stream:
        break;
    }
    return std::nullopt;
  }

 private:
  // Depths 0 to 31 pass and the 4097th value is refused; a container already admitted is still
  // returned with what it has collected.
  bool admit(std::size_t depth) {
    if (depth >= kMaxPropertyDepth || visited_ >= kMaxPropertyValues) return false;
    ++visited_;
    return true;
  }

  std::optional<PDFStackValue> reference(const PDFObject& ref, std::size_t depth) {
    const std::uint32_t objid = ref.ref_if()->objid;
    // Only references still being followed are refused; an object shared by two sibling entries is
    // converted twice, which the value budget bounds. If object 7 is a dictionary with an entry
    // pointing back to 7, that entry is left out and the others stay.
    if (doc_ == nullptr || std::find(path_.begin(), path_.end(), objid) != path_.end()) {
      return std::nullopt;
    }
    auto resolved = doc_->resolve_shared(ref);
    if (!resolved) return std::nullopt;
    // Pushed before descending so that the target's contents can be checked against it, and popped
    // afterwards so that later siblings may refer to the same object.
    path_.push_back(objid);
    std::optional<PDFStackValue> value = object(**resolved, depth + 1);
    path_.pop_back();
    return value;
  }

  const PDFDocument* doc_;
  std::vector<std::uint32_t> path_;
  std::size_t visited_ = 0;
};

}  // namespace

std::optional<PDFStackValue> pstoken_to_stackvalue(const PSToken& token) {
  return Converter(nullptr).token(token, 0);
}

std::optional<PDFStackValue> pdfobject_to_stackvalue(const PDFObject& object,
                                                     const PDFDocument* doc) {
  return Converter(doc).object(object, 0);
}

PDFStackValue::Dict props_from_token(const std::optional<PSToken>& operand, const Dict& resources,
                                     ResourceNameIndex& names, const PDFDocument* doc) {
  if (!operand) return {};
  if (const PSToken::Dict* dict = operand->dict_if())
    return Converter(nullptr).token_dict(*dict, 0);
  const std::string* name = operand->literal_if();
  if (name == nullptr) return {};
  const PDFObject* properties = resources.get("Properties");
  if (properties == nullptr) return {};
  const interp_detail::ResolvedValue table(*properties, doc);
  const Dict* entries = table.dict();
  if (entries == nullptr) return {};
  const PDFObject* entry = entries->get(*name);
  // The exact spelling wins; the index is asked only on a miss, and its key is looked up in the
  // same dictionary.
  if (entry == nullptr) {
    if (auto key = names.key_for("Properties", *name, resources, doc)) entry = entries->get(*key);
  }
  if (entry == nullptr) return {};
  std::optional<PDFStackValue> value = pdfobject_to_stackvalue(*entry, doc);
  // An entry holding 5 or an array converts, but ends as the empty map here.
  if (value && value->dict_if()) return *value->dict_if();
  return {};
}

}  // namespace kordune
