// Containers of a layout: LTLayoutContainer (a box, its items in the order added and, after an
// analysis with a boxes flow, its text groups), LTFigure (a form XObject) and LTPage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/layout/types/component.h"
#include "core/layout/types/item.h"
#include "core/layout/la_params.h"
#include "core/layout/types/textbox.h"
#include "core/utils/geometry.h"

namespace kordune {

// Whether an analysis keeps the text-group hierarchy it builds with a boxes flow. A caller that
// reads only the items (the text driver) drops it: the boxes then move into the items instead
// of being copied there, and `groups` stays absent.
enum class TextGroups : std::uint8_t { kKept, kDropped };

class LTLayoutContainer : public Positioned<LTLayoutContainer> {
 public:
  LTComponent component;
  std::vector<LTItem> items;
  std::optional<std::vector<LTTextGroup>> groups;  // absent until an analysis sets them

  explicit LTLayoutContainer(const PlaneBox& bbox) : component(bbox) {}

  // Figures and pages nested to any depth are copied and destroyed with a work list, not by
  // recursion, so a deep tree fits the stack.
  LTLayoutContainer(const LTLayoutContainer& other);
  LTLayoutContainer& operator=(const LTLayoutContainer& other);
  LTLayoutContainer(LTLayoutContainer&&) noexcept = default;
  LTLayoutContainer& operator=(LTLayoutContainer&&) noexcept = default;
  ~LTLayoutContainer();

  // Appends the item; the box does not change.
  void add(LTItem item) { items.push_back(std::move(item)); }
  const LTComponent& box() const { return component; }

  // The layout analysis (analysis/container_analysis.cpp): the items become the text boxes
  // grouped from the direct characters, in reading order, then every other item in its order,
  // then the lines without visible text; with a boxes flow, `groups` gets the hierarchy.
  // Figures are not analysed. Never fails.
  void analyze(const LAParams& laparams, TextGroups text_groups = TextGroups::kKept);
  // The same analysis, given the direct characters and the other items apart, each in item
  // order (as analyze splits the items); the items become what analyze makes of them.
  void analyze_parts(std::vector<LTChar> chars, std::vector<LTItem> others,
                     const LAParams& laparams, TextGroups text_groups = TextGroups::kKept);

 private:
  friend class LTFigure;
  friend class LTPage;
  struct ItemsLeftOut {};
  LTLayoutContainer(const LTLayoutContainer& other, ItemsLeftOut)
      : component(other.component), groups(other.groups) {}
};

class LTFigure : public Positioned<LTFigure> {
 public:
  LTLayoutContainer container;
  std::string name;
  Matrix matrix;

  // `rect` is (x, y, width, height); the box is that of its corners mapped through `matrix`.
  LTFigure(std::string name, const PlaneBox& rect, const Matrix& matrix);

  void add(LTItem item) { container.add(std::move(item)); }
  const LTComponent& box() const { return container.component; }

 private:
  friend class LTLayoutContainer;
  LTFigure(const LTFigure& other, LTLayoutContainer::ItemsLeftOut tag)
      : container(other.container, tag), name(other.name), matrix(other.matrix) {}
};

class LTPage : public Positioned<LTPage> {
 public:
  LTLayoutContainer container;
  std::int32_t pageid = 0;
  double rotate = 0.0;

  LTPage(std::int32_t pageid, const PlaneBox& bbox, double rotate)
      : container(bbox), pageid(pageid), rotate(rotate) {}

  void add(LTItem item) { container.add(std::move(item)); }
  const LTComponent& box() const { return container.component; }
  // Analyses the page's own container (LTLayoutContainer::analyze).
  void analyze(const LAParams& laparams, TextGroups text_groups = TextGroups::kKept) {
    container.analyze(laparams, text_groups);
  }
  void analyze_parts(std::vector<LTChar> chars, std::vector<LTItem> others,
                     const LAParams& laparams, TextGroups text_groups = TextGroups::kKept) {
    container.analyze_parts(std::move(chars), std::move(others), laparams, text_groups);
  }

 private:
  friend class LTLayoutContainer;
  LTPage(const LTPage& other, LTLayoutContainer::ItemsLeftOut tag)
      : container(other.container, tag), pageid(other.pageid), rotate(other.rotate) {}
};

}  // namespace kordune
