// Uses: values/.
// The font step of the module builder: the map classes, the lookup classes, the font classes,
// then the font functions, in the module's fixed registration order.
#include "python/font/cmap.h"
#include "python/font/cmap_db.h"
#include "python/font/functions.h"
#include "python/font/pdf_font.h"
#include "python/registration.h"

namespace kordune::python {

void register_font(ModuleBuilder& builder) {
  add_cmap_classes(builder);     // CMap, IdentityCMap, IdentityCMapByte, UnicodeMap
  add_cmap_db_classes(builder);  // CMapDB, EncodingDB
  add_font_classes(builder);     // PDFFont, PDFCIDFont
  add_font_functions(builder);   // name2unicode ... get_widths
}

}  // namespace kordune::python
