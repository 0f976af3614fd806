#include "core/layout/types/textline.h"

#include <variant>

#include "core/layout/bidi.h"

namespace kordune {

const std::string& TextLineElement::get_text() const {
  return std::visit([](const auto& element) -> const std::string& { return element.text; },
                    value());
}

std::string collect_reordered_text(std::span<const TextLineElement> elements) {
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
      [](const auto& line) -> const std::vector<TextLineElement>& { return line.elements; },
      value());
}

}  // namespace kordune
