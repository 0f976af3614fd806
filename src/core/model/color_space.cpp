/*
 * Fills a table from colour space name to component count on the first request and answers lookups
 * from that one instance, so returned pointers refer to shared entries.
 */
#include "core/model/color_space.h"

#include <utility>

#include "core/utils/built_once.h"

namespace kordune {

const ColorSpaceTable& PREDEFINED_COLORSPACE() {
  static constinit BuiltOnce<const ColorSpaceTable> table("predefined colour spaces");
  return table.get([] {
    static constexpr std::pair<std::string_view, std::size_t> kEntries[] = {
        {"DeviceGray", 1}, {"CalRGB", 3},     {"CalGray", 1},
        {"Lab", 3},        {"DeviceRGB", 3},  {"DeviceCMYK", 4},
        {"Separation", 1}, {"Indexed", 1},    {"Pattern", 1},
    };
    ColorSpaceTable built;
    // Nine entries stay under FlatMap's limit of 24, so no hash index is built and a lookup
    // compares names one after another.
    built.reserve(std::size(kEntries));
    for (const auto& [name, ncomponents] : kEntries) {
      built.set(std::string(name), PDFColorSpace{std::string(name), ncomponents});
    }
    return new ColorSpaceTable(std::move(built));
  });
}

const PDFColorSpace* lookup_predefined_colorspace(std::string_view name) {
  return PREDEFINED_COLORSPACE().get(name);
}

}  // namespace kordune
