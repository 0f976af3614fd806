#include "python/document/constants.h"

#include <string>

#include "python/document/text_helpers.h"
#include "python/values/interning.h"

namespace kordune::python {
namespace {

// The text of the bytes 0 to 255 in ascending order: they do not begin with the UTF-16 mark
// FE FF, so character i is the PDFDocEncoding character of byte i.
py::str pdf_doc_encoding_text() {
  std::string all_bytes(256, '\0');
  for (int byte = 0; byte < 256; ++byte) all_bytes[byte] = static_cast<char>(byte);
  return decoded_text_to_py(all_bytes);
}

}  // namespace

void add_document_constants(ModuleBuilder& builder) {
  builder.add_constant("PDFDocEncoding", pdf_doc_encoding_text());
  builder.add_constant("INF", py::int_(2147483647));
  builder.add_constant("MATRIX_IDENTITY", py::make_tuple(1.0, 0.0, 0.0, 1.0, 0.0, 0.0));
  builder.add_constant("KEYWORD_PROC_BEGIN", intern_pskeyword("{"));
  builder.add_constant("KEYWORD_PROC_END", intern_pskeyword("}"));
  builder.add_constant("KEYWORD_ARRAY_BEGIN", intern_pskeyword("["));
  builder.add_constant("KEYWORD_ARRAY_END", intern_pskeyword("]"));
  builder.add_constant("KEYWORD_DICT_BEGIN", intern_pskeyword("<<"));
  builder.add_constant("KEYWORD_DICT_END", intern_pskeyword(">>"));
}

}  // namespace kordune::python
