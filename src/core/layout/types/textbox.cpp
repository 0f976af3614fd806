/*
 * Builds text boxes line by line, orders their lines and joins their text. Lines arrive through
 * add, which grows the box as it stores each one; analyze then sorts them, so get_text follows
 * arrival order until analyze has run. TextBoxType forwards each call to whichever box it holds
 * through std::visit.
 */
#include "core/layout/types/textbox.h"

#include <algorithm>
#include <variant>

namespace kordune {
namespace {

template <class Line>
std::string text_of_lines(const std::vector<Line>& lines) {
  std::string out;
  for (const Line& line : lines) out += line.get_text();
  return out;
}

}  // namespace

void LTTextBoxHorizontal::add(LTTextLineHorizontal line) {
  // Must come before the push_back, which moves the line away.
  component.extend(line.bbox());
  lines.push_back(std::move(line));
}

void LTTextBoxHorizontal::analyze() {
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
    // A plain > on NaN keys would break the strict weak ordering std::stable_sort requires.
    return greater_nan_last(a.component.y1, b.component.y1);
  });
}

std::string LTTextBoxHorizontal::get_text() const { return text_of_lines(lines); }

void LTTextBoxVertical::add(LTTextLineVertical line) {
  component.extend(line.bbox());
  lines.push_back(std::move(line));
}

void LTTextBoxVertical::analyze() {
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
    return greater_nan_last(a.component.x1, b.component.x1);
  });
}

std::string LTTextBoxVertical::get_text() const { return text_of_lines(lines); }

const LTComponent& TextBoxType::box() const {
  // The explicit reference return type matters: a deduced one would copy the component and return
  // a dangling reference.
  return std::visit([](const auto& box) -> const LTComponent& { return box.component; }, value());
}

std::int32_t TextBoxType::index() const {
  return std::visit([](const auto& box) { return box.index; }, value());
}

void TextBoxType::set_index(std::int32_t index) {
  std::visit([index](auto& box) { box.index = index; }, value());
}

void TextBoxType::analyze() {
  std::visit([](auto& box) { box.analyze(); }, value());
}

std::string TextBoxType::get_text() const {
  return std::visit([](const auto& box) { return box.get_text(); }, value());
}

}  // namespace kordune
