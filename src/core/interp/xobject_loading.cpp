#include "core/interp/xobject_loading.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/document/pdf_document.h"
#include "core/interp/detail/resolved_value.h"

namespace kordune {
namespace {

using interp_detail::ResolvedValue;

bool is_jbig2_name(const PDFObject& value) {
  constexpr std::string_view kJbig2 = "JBIG2Decode";
  const std::string* name = value.name_if();
  if (name == nullptr || name->size() != kJbig2.size()) return false;
  return std::equal(name->begin(), name->end(), kJbig2.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

// Resolves decode parameters depth-first, remembering the references on the current path so
// that a value leading back to itself stops there, and counting values so that references
// shared many times over cannot multiply the work.
class DecodeParmsResolver {
 public:
  explicit DecodeParmsResolver(const PDFDocument& doc) : doc_(doc) {}

  PDFObject resolve(PDFObject value, std::size_t depth) {
    if (depth >= kMaxDecodeParmsDepth || visited_ >= kMaxDecodeParmsValues) return value;
    ++visited_;
    if (const PDFObjRef* ref = value.ref_if()) {
      if (std::find(path_.begin(), path_.end(), ref->objid) != path_.end()) return value;
      auto resolved = doc_.resolve_shared(value);
      if (!resolved) return value;
      path_.push_back(ref->objid);
      PDFObject result = resolve(**resolved, depth + 1);
      path_.pop_back();
      return result;
    }
    if (Dict* dict = value.dict_if()) {
      if (PDFObject* globals = dict->get("JBIG2Globals"); globals && globals->ref_if()) {
        if (auto resolved = doc_.resolve_shared(*globals)) *globals = **resolved;
      }
    } else if (PDFObject::Array* items = value.array_if()) {
      for (PDFObject& item : *items) item = resolve(std::move(item), depth + 1);
    }
    return value;
  }

 private:
  const PDFDocument& doc_;
  std::vector<std::uint32_t> path_;
  std::size_t visited_ = 0;
};

// The stream an XObject entry gives (directly, or by a reference that resolves), its JBIG2
// globals resolved; none for any other entry. A stream given by reference is the document's
// own object, shared by every page that draws it, unless its globals must be put into a copy.
std::shared_ptr<const PDFStream> xobject_stream(const PDFObject& value, const PDFDocument* doc) {
  PDFDocument::SharedObject object;
  if (value.ref_if() != nullptr) {
    if (doc == nullptr) return nullptr;
    auto resolved = doc->resolve_shared(value);
    if (!resolved) return nullptr;
    object = std::move(*resolved);
  }
  const PDFStream* stream = (object ? object.get() : &value)->stream_if();
  if (stream == nullptr) return nullptr;
  const bool has_globals =
      doc != nullptr && stream_has_jbig2_filter(*stream) && stream->get("DecodeParms") != nullptr;
  if (object && !has_globals) return std::shared_ptr<const PDFStream>(object, stream);
  auto copy = std::make_shared<PDFStream>(*stream);
  if (has_globals) resolve_jbig2_globals(*copy, *doc);
  return copy;
}

// The entries of the XObject dictionary of the resources in force; a dictionary given by
// reference is resolved on the first call only. Null when there is none.
const Dict* xobject_entries(InterpreterState& state, const PDFDocument* doc) {
  const PDFObject* xobjects = state.resources.get("XObject");
  if (xobjects == nullptr) return nullptr;
  if (xobjects->ref_if() == nullptr) return xobjects->dict_if();
  XObjectDictionary& table = state.xobject_dictionary;
  if (!table.resolved) {
    table.resolved = true;
    if (doc != nullptr) {
      if (auto resolved = doc->resolve_shared(*xobjects)) table.object = std::move(*resolved);
    }
  }
  return table.object ? table.object->dict_if() : nullptr;
}

}  // namespace

bool stream_has_jbig2_filter(const PDFStream& stream) {
  const PDFObject* filter = stream.get("Filter");
  if (filter == nullptr) return false;
  if (const PDFObject::Array* filters = filter->array_if()) {
    return std::any_of(filters->begin(), filters->end(), is_jbig2_name);
  }
  return is_jbig2_name(*filter);
}

PDFObject resolve_decode_parms(PDFObject value, const PDFDocument& doc) {
  return DecodeParmsResolver(doc).resolve(std::move(value), 0);
}

void resolve_jbig2_globals(PDFStream& stream, const PDFDocument& doc) {
  if (!stream_has_jbig2_filter(stream)) return;
  PDFObject* parms = stream.attrs.get("DecodeParms");
  if (parms == nullptr) return;
  *parms = resolve_decode_parms(std::move(*parms), doc);
}

std::optional<PDFStream> load_xobject(const Dict& resources, const std::string& name,
                                      const PDFDocument* doc) {
  const PDFObject* xobjects = resources.get("XObject");
  if (xobjects == nullptr) return std::nullopt;
  const ResolvedValue table(*xobjects, doc);
  const Dict* entries = table.dict();
  const PDFObject* value = entries ? entries->get(name) : nullptr;
  if (value == nullptr) return std::nullopt;
  std::shared_ptr<const PDFStream> stream = xobject_stream(*value, doc);
  if (stream == nullptr) return std::nullopt;
  return *stream;
}

const PDFStream* find_xobject(InterpreterState& state, const std::string& name,
                              const PDFDocument* doc) {
  if (auto found = state.xobjmap.find(name); found != state.xobjmap.end()) {
    return found->second.get();
  }
  if (state.unusable_xobjects.contains(name)) return nullptr;
  const Dict* entries = xobject_entries(state, doc);
  const PDFObject* value = entries ? entries->get(name) : nullptr;
  if (value == nullptr) return nullptr;
  std::shared_ptr<const PDFStream> loaded = xobject_stream(*value, doc);
  if (loaded == nullptr) {
    state.unusable_xobjects.insert(name);
    return nullptr;
  }
  return state.xobjmap.emplace(name, std::move(loaded)).first->second.get();
}

std::optional<SharedDict> resolve_resources(const PDFObject* value, const PDFDocument* doc) {
  if (value == nullptr) return std::nullopt;
  if (const Dict* dict = value->dict_if()) return SharedDict(*dict);
  if (value->ref_if() == nullptr || doc == nullptr) return std::nullopt;
  auto resolved = doc->resolve_shared(*value);
  if (!resolved || (*resolved)->dict_if() == nullptr) return std::nullopt;
  return SharedDict::of_object(std::move(*resolved));
}

}  // namespace kordune
