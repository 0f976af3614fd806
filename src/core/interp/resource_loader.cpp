#include "core/interp/resource_loader.h"

#include "core/interp/font_loading.h"
#include "core/interp/xobject_loading.h"

namespace kordune {

void load_resources(InterpreterContext& cx, const Dict& resources, const PDFDocument* doc) {
  cx.state.fontmap.clear();
  cx.state.xobjmap.clear();
  cx.state.resources = resources;
  cx.state.resource_names = ResourceNameIndex();
  load_fonts(cx.state.fontmap, cx.state.resources, doc);
  load_xobjects(cx.state.xobjmap, cx.state.resources, doc);
}

}  // namespace kordune
