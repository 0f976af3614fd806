/*
 * Makes reference-counted styles: each make_char_style call allocates a new one without looking
 * for an equal, while the empty style comes from one static holder.
 */
#include "core/layout/types/char_style.h"

#include <utility>

#include "core/utils/built_once.h"

namespace kordune {

CharStyleRef make_char_style(CharStyle style) {
  return CharStyleRef(new CharStyle(std::move(style)));
}

const CharStyleRef& empty_char_style() {
  static constinit BuiltOnce<const CharStyleRef> empty("empty character style");
  return empty.get([] { return new CharStyleRef(make_char_style(CharStyle())); });
}

}  // namespace kordune
