// Uses: values/.
// The document step of the module builder: classes, then functions, then constants, each in
// the module's fixed registration order.
#include "python/document/classes.h"
#include "python/document/constants.h"
#include "python/document/number_tree.h"
#include "python/document/text_helpers.h"
#include "python/registration.h"
#include "python/values/literals.h"

namespace kordune::python {

void register_document(ModuleBuilder& builder) {
  // Classes.
  add_resource_manager_class(builder);  // PDFResourceManager
  add_literal_classes(builder);         // PSLiteral, PSKeyword
  add_parser_classes(builder);          // PSBaseParser, PSStackParser, PDFParser
  add_document_class(builder);          // PDFDocument
  add_stream_class(builder);            // PDFStream
  add_page_class(builder);              // PDFPage
  add_number_tree_class(builder);

  // Functions.
  add_literal_functions(builder);      // LIT, KWD
  add_text_helper_functions(builder);  // decode_text, isnumber

  // Constants; interning their keywords creates the keyword table.
  add_document_constants(builder);
}

}  // namespace kordune::python
