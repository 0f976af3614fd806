// Stream decoding: decryption, then the filter chain with each filter's predictor.
#include <algorithm>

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

// The filters of a stream with their decode parameters, resolved once. The steps borrow from
// the resolved values, which the plan keeps alive.
struct FilterPlan {
  std::optional<ResolvedValue> parms;
  std::optional<ResolvedValue> filter;
  std::vector<FilterStep> steps;
  // Without /Filter: the parameters whose predictor still applies to the bytes.
  const Dict* unfiltered_parms = nullptr;
};

FilterPlan plan_filters(const PDFDocument& doc, const PDFStream& stream) {
  FilterPlan plan;
  if (const PDFObject* raw = stream.get("DecodeParms")) plan.parms = resolve_leniently(doc, *raw);
  const ResolvedValue* parms = plan.parms ? &*plan.parms : nullptr;
  const PDFObject* raw_filter = stream.get("Filter");
  if (raw_filter == nullptr) {
    plan.unfiltered_parms = parms_for(parms, 0);
    return plan;
  }
  plan.filter = resolve_leniently(doc, *raw_filter);
  const ResolvedValue& filter = *plan.filter;
  if (const std::string* name = filter.value->name_if()) {
    plan.steps.push_back({*name, parms_for(parms, 0)});
  } else if (filter.value->array_if() != nullptr) {
    for (std::size_t i = 0; i < filter.elements.size(); ++i) {
      const std::string* name = filter.elements[i]->name_if();
      if (name == nullptr) break;  // not a filter name: decoding stops here
      plan.steps.push_back({*name, parms_for(parms, i)});
    }
  }
  return plan;
}

bool has_predictor(const Dict* parms) {
  if (parms == nullptr || !parms->contains("Predictor")) return false;
  PredictorParams params = PredictorParams::from_dict(*parms);
  return params.is_png() || params.is_tiff();
}

}  // namespace

Result<std::vector<std::uint8_t>> PDFDocument::decode_stream(const PDFStream& stream) const {
  return decode_stream_with_objid(stream, stream.objid.value_or(0),
                                  static_cast<std::uint16_t>(stream.genno.value_or(0)));
}

Result<std::vector<std::uint8_t>> PDFDocument::decode_stream_with_objid(
    const PDFStream& stream, std::uint32_t objid, std::uint16_t genno,
    std::size_t max_bytes) const {
  SharedBytes raw = decrypted_rawdata(stream, objid, genno);
  std::vector<std::uint8_t> body(raw.span().begin(), raw.span().end());
  // The body was read from the file just now: zeros in place of a vanished part are not its.
  KD_TRY_VOID(check_file_unchanged());
  return apply_filters(std::move(body), stream, max_bytes);
}

SharedBytes PDFDocument::decrypted_rawdata(const PDFStream& stream, std::uint32_t objid,
                                           std::uint16_t genno) const {
  // Cross-reference streams are never encrypted.
  const PDFObject* type = stream.get("Type");
  bool plain = type != nullptr && type->is_name("XRef");
  if (!stream.rawdata_decrypted && security_handler_ != nullptr && !plain) {
    return SharedBytes::from_vector(
        security_handler_->decrypt_stream(objid, genno, stream.get_rawdata(), stream.attrs));
  }
  return stream.rawdata;
}

Result<std::vector<std::uint8_t>> PDFDocument::apply_filters(std::vector<std::uint8_t> bytes,
                                                             const PDFStream& stream,
                                                             std::size_t max_bytes) const {
  FilterPlan plan = plan_filters(*this, stream);
  if (plan.filter == std::nullopt) {
    // No filter: the bytes may still carry a predictor.
    const Dict* own = plan.unfiltered_parms;
    return own != nullptr ? apply_predictor(std::move(bytes), *own) : std::move(bytes);
  }
  FilterLimits limits{std::min(max_bytes, limits_.max_decoded_stream_bytes),
                      limits_.max_filter_chain};
  return decode_filter_chain(std::move(bytes), plan.steps, limits);
}

std::optional<std::size_t> PDFDocument::inflate_steps(const PDFStream& stream) const {
  FilterPlan plan = plan_filters(*this, stream);
  if (plan.filter == std::nullopt) {
    if (has_predictor(plan.unfiltered_parms)) return std::nullopt;
    return 0;
  }
  std::size_t count = 0;
  for (std::size_t i = 0; i < std::min(plan.steps.size(), limits_.max_filter_chain); ++i) {
    const FilterStep& step = plan.steps[i];
    if (!has_stream_codec(step.name)) break;  // decoding stops at a filter without a codec
    if (step.name != "FlateDecode" || has_predictor(step.parms)) return std::nullopt;
    ++count;
  }
  return count;
}

}  // namespace kordune
