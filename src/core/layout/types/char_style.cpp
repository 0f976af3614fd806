#include "core/layout/types/char_style.h"

#include <utility>

namespace kordune {

CharStyleRef make_char_style(CharStyle style) {
  return CharStyleRef(new CharStyle(std::move(style)));
}

const CharStyleRef& empty_char_style() {
  // Never destroyed, so characters that outlive static destruction still find it.
  static const CharStyleRef* const kEmpty = new CharStyleRef(make_char_style(CharStyle()));
  return *kEmpty;
}

}  // namespace kordune
