// LTItem: one object of a layout tree (a character, annotation, curve, line, rectangle, image,
// text line, text box, figure or page). Figures and pages are owned through Owned<>; copies are
// deep. Including this header also brings the container types (LTLayoutContainer, LTFigure,
// LTPage), which the figure and page alternatives need complete.
#pragma once

#include <cstdint>

#include "core/layout/types/character.h"
#include "core/layout/types/graphics.h"
#include "core/layout/types/owned.h"
#include "core/layout/types/tagged_union.h"
#include "core/layout/types/textbox.h"
#include "core/layout/types/textline.h"

namespace kordune {

class LTFigure;
class LTPage;

enum class LTItemKind : std::uint8_t {
  Char,
  Anno,
  Curve,
  Line,
  Rect,
  Image,
  TextLine,
  TextBox,
  Figure,
  Page,
};

class LTItem : public TaggedUnion<LTItemKind, LTChar, LTAnno, LTCurve, LTLine, LTRect, LTImage,
                                  TextLineType, TextBoxType, Owned<LTFigure>, Owned<LTPage>> {
 public:
  using TaggedUnion::TaggedUnion;
  LTItem(LTFigure figure);
  LTItem(LTPage page);

  // The figure or page held, or null for any other kind.
  LTFigure* figure();
  const LTFigure* figure() const;
  LTPage* page();
  const LTPage* page() const;
};

}  // namespace kordune

#include "core/layout/types/container.h"
