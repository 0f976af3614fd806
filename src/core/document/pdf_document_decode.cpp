// Stream decoding: decryption, then the filter chain with each filter's predictor.
#include "core/codec/predictor.h"
#include "core/codec/stream_decoder.h"
#include "core/document/pdf_document.h"

namespace kordune {
namespace {

// A /Filter or /DecodeParms value with references resolved where possible (the value itself and
// each element of an array); unresolvable parts stay as they are.
struct ResolvedValue {
  PDFDocument::SharedObject value;
  std::vector<PDFDocument::SharedObject> elements;  // for an array value
};

ResolvedValue resolve_leniently(const PDFDocument& doc, const PDFObject& raw) {
  ResolvedValue out;
  auto resolved = doc.resolve_shared(raw);
  out.value = resolved ? std::move(*resolved) : std::make_shared<const PDFObject>(raw);
  if (const PDFObject::Array* items = out.value->array_if()) {
    out.elements.reserve(items->size());
    for (const PDFObject& item : *items) {
      auto element = doc.resolve_shared(item);
      out.elements.push_back(element ? std::move(*element)
                                     : std::make_shared<const PDFObject>(item));
    }
  }
  return out;
}

// The decode parameters of filter `i`: the i-th element of an array, or a lone dictionary for
// the first filter.
const Dict* parms_for(const ResolvedValue* parms, std::size_t i) {
  if (parms == nullptr) return nullptr;
  if (parms->value->array_if() != nullptr) {
    return i < parms->elements.size() ? parms->elements[i]->dict_if() : nullptr;
  }
  return i == 0 ? parms->value->dict_if() : nullptr;
}

}  // namespace

Result<std::vector<std::uint8_t>> PDFDocument::decode_stream(const PDFStream& stream) const {
  return decode_stream_with_objid(stream, stream.objid.value_or(0),
                                  static_cast<std::uint16_t>(stream.genno.value_or(0)));
}

Result<std::vector<std::uint8_t>> PDFDocument::decode_stream_with_objid(
    const PDFStream& stream, std::uint32_t objid, std::uint16_t genno) const {
  std::span<const std::uint8_t> raw = stream.get_rawdata();
  // Cross-reference streams are never encrypted.
  const PDFObject* type = stream.get("Type");
  bool plain = type != nullptr && type->is_name("XRef");
  if (!stream.rawdata_decrypted && security_handler_ != nullptr && !plain) {
    return apply_filters(security_handler_->decrypt_stream(objid, genno, raw, stream.attrs),
                         stream);
  }
  return apply_filters(std::vector<std::uint8_t>(raw.begin(), raw.end()), stream);
}

Result<std::vector<std::uint8_t>> PDFDocument::apply_filters(std::vector<std::uint8_t> bytes,
                                                             const PDFStream& stream) const {
  std::optional<ResolvedValue> parms;
  if (const PDFObject* raw = stream.get("DecodeParms")) parms = resolve_leniently(*this, *raw);
  const ResolvedValue* parms_ptr = parms ? &*parms : nullptr;

  const PDFObject* raw_filter = stream.get("Filter");
  if (raw_filter == nullptr) {
    // No filter: the bytes may still carry a predictor.
    const Dict* own = parms_for(parms_ptr, 0);
    return own != nullptr ? apply_predictor(std::move(bytes), *own) : std::move(bytes);
  }
  ResolvedValue filter = resolve_leniently(*this, *raw_filter);
  std::vector<FilterStep> steps;
  if (const std::string* name = filter.value->name_if()) {
    steps.push_back({*name, parms_for(parms_ptr, 0)});
  } else if (filter.value->array_if() != nullptr) {
    for (std::size_t i = 0; i < filter.elements.size(); ++i) {
      const std::string* name = filter.elements[i]->name_if();
      if (name == nullptr) break;  // not a filter name: decoding stops here
      steps.push_back({*name, parms_for(parms_ptr, i)});
    }
  }
  FilterLimits limits{limits_.max_decoded_stream_bytes, limits_.max_filter_chain};
  return decode_filter_chain(std::move(bytes), steps, limits);
}

}  // namespace kordune
