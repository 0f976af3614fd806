#include "core/interp/resource_loader.h"

namespace kordune {

void load_resources(InterpreterContext& cx, const Dict& resources, const PDFDocument* /*doc*/) {
  cx.state.fontmap.clear();
  cx.state.xobjmap.clear();
  cx.state.resources = resources;
}

}  // namespace kordune
