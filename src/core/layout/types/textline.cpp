/*
 * Stores the elements of a text line with copy-on-write sharing and produces the line's display
 * text. Copies of a LineElements point at one list until push_back has to change it. TextLineType
 * reaches its line's box and elements through std::visit, returning references into the line held.
 */
#include "core/layout/types/textline.h"

#include <variant>

#include "core/layout/bidi.h"
#include "core/utils/built_once.h"

namespace kordune {

std::string_view TextLineElement::get_text() const {
  return std::visit([](const auto& element) { return element.get_text(); }, value());
}

LineElements::LineElements(std::vector<TextLineElement> elements) {
  if (!elements.empty()) {
    // An empty vector allocates nothing: list_ stays null and list() serves the shared empty one.
    list_ = std::make_shared<std::vector<TextLineElement>>(std::move(elements));
  }
}

void LineElements::push_back(TextLineElement element) {
  if (!list_) {
    list_ = std::make_shared<std::vector<TextLineElement>>();
  } else if (list_.use_count() > 1) {
    // Another copy still reads this list, so the append goes to a clone: of two copies with 5
    // elements, one becomes 6 and the other stays 5.
    list_ = std::make_shared<std::vector<TextLineElement>>(*list_);
  }
  list_->push_back(std::move(element));
}

const std::vector<TextLineElement>& LineElements::empty_list() {
  static constinit BuiltOnce<const std::vector<TextLineElement>> empty("empty text line");
  return empty.get([] { return new std::vector<TextLineElement>(); });
}

std::string collect_reordered_text(std::span<const TextLineElement> elements) {
  // Joined before reordering, so the reordering sees the whole line rather than single elements.
  std::string joined;
  for (const TextLineElement& element : elements) joined += element.get_text();
  return reorder_text_for_output(joined);
}

const LTComponent& TextLineType::box() const {
  return std::visit([](const auto& line) -> const LTComponent& { return line.component; },
                    value());
}

const std::vector<TextLineElement>& TextLineType::elements() const {
  return std::visit(
      [](const auto& line) -> const std::vector<TextLineElement>& { return line.elements.list(); },
      value());
}

}  // namespace kordune
