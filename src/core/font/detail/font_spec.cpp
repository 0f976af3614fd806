/*
 * Turns entries of font dictionaries and their streams into decoders, text and decoded bytes.
 * get_cmap_from_spec chooses by the type of Encoding: a name goes to cmap_for_name, a stream to
 * embedded_cmap, which collects hints from the stream dictionary, gets the bytes from
 * stream_content and passes both to parse_embedded_cmap. Entries that are absent or of an
 * unexpected type give an empty result or are passed over instead of raising an error.
 */
#include "core/font/detail/font_spec.h"

#include "core/codec/stream_decoder.h"
#include "core/font/detail/unicode_text.h"
#include "core/font/embedded_cmap.h"

namespace kordune::font_detail {
namespace {

// Embedded CMaps are small; this bounds what a hostile filter chain can make of one.
constexpr std::size_t kMaxEmbeddedCMapBytes = std::size_t{8} << 20;

std::string_view trim(std::string_view text) {
  const char* kSpace = " \t\n\r\f\v";
  const std::size_t begin = text.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  // The last search cannot miss, since begin already found a character to keep. For " Adobe "
  // begin is 1 and the last match is 5, so 5 characters remain.
  return text.substr(begin, text.find_last_not_of(kSpace) - begin + 1);
}

}  // namespace

DynCMap embedded_cmap(const PDFStream& stream) {
  EmbeddedCMapInfo info;
  info.name = text_of(stream.get("CMapName"));
  // A WMode that is not an integer leaves info.wmode unset, which lets parse_embedded_cmap fall
  // back to the value in the CMap text.
  if (const PDFObject* wmode = stream.get("WMode"); wmode && wmode->int_if()) {
    info.wmode = *wmode->int_if();
  }
  if (const PDFObject* used = stream.get("UseCMap"); used && used->name_if()) {
    info.usecmap = utf8_from_latin1(*used->name_if());
  }
  const std::vector<std::uint8_t> content = stream_content(stream, kMaxEmbeddedCMapBytes);
  return parse_embedded_cmap(content, info);
}

std::optional<std::string> text_of(const PDFObject* value) {
  if (value == nullptr) return std::nullopt;
  if (const std::string* name = value->name_if()) return utf8_from_latin1(*name);
  if (const std::string* bytes = value->string_if()) {
    if (is_valid_utf8(*bytes)) return *bytes;
  }
  return std::nullopt;
}

DynCMap get_cmap_from_spec(const Dict& spec) {
  const PDFObject* encoding = spec.get("Encoding");
  if (encoding != nullptr) {
    if (const std::string* name = encoding->name_if()) {
      return cmap_for_name(utf8_from_latin1(*name));
    }
    if (const PDFStream* stream = encoding->stream_if()) return embedded_cmap(*stream);
  }
  return CMap();
}

std::optional<std::string> get_cidcoding(const Dict& spec) {
  const PDFObject* info = spec.get("CIDSystemInfo");
  const Dict* dict = info ? info->dict_if() : nullptr;
  if (dict == nullptr) return std::nullopt;
  const PDFObject* registry = dict->get("Registry");
  const PDFObject* ordering = dict->get("Ordering");
  if (!registry || !ordering || !registry->string_if() || !ordering->string_if()) {
    return std::nullopt;
  }
  // Each part is trimmed on its own before joining, so "Adobe " and "Japan1" give "Adobe-Japan1".
  std::string out(trim(utf8_lossy(*registry->string_if())));
  out += '-';
  out += trim(utf8_lossy(*ordering->string_if()));
  return out;
}

std::vector<std::uint8_t> stream_content(const PDFStream& stream, std::size_t max_bytes) {
  if (stream.data) return *stream.data;
  std::vector<std::uint8_t> raw(stream.rawdata.span().begin(), stream.rawdata.span().end());
  const PDFObject* filter = stream.get("Filter");
  if (filter == nullptr) return raw;
  const PDFObject* parms = stream.get("DecodeParms");
  std::vector<FilterStep> steps;
  // Pairs filter i with its parameters. An array is matched by index, and a missing or
  // non-dictionary item means no parameters; a lone dictionary belongs to filter 0. With
  // DecodeParms [null, dict], step 0 gets nullptr and step 1 the dictionary.
  auto parms_at = [&](std::size_t i) -> const Dict* {
    if (parms == nullptr) return nullptr;
    if (const PDFObject::Array* list = parms->array_if()) {
      return i < list->size() ? (*list)[i].dict_if() : nullptr;
    }
    return i == 0 ? parms->dict_if() : nullptr;
  };
  if (const std::string* name = filter->name_if()) {
    steps.push_back(FilterStep{*name, parms_at(0)});
  } else if (const PDFObject::Array* names = filter->array_if()) {
    for (std::size_t i = 0; i < names->size(); ++i) {
      const std::string* step = (*names)[i].name_if();
      if (step == nullptr) break;  // an unresolved filter ends what can be undone
      steps.push_back(FilterStep{*step, parms_at(i)});
    }
  }
  FilterLimits limits;
  limits.max_decoded_bytes = max_bytes;
  return decode_filter_chain(std::move(raw), steps, limits);
}

}  // namespace kordune::font_detail
