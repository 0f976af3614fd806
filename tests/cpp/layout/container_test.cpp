/*
 * Checks that copying pages, figures and text groups gives deep, independent copies, and that
 * chains of 200,000 levels can be copied and destroyed. The small helpers make a character, a
 * one-line text box and a chain of figures. The chains are built by moving each level into the
 * next and are walked with loops, so the tests add no recursion of their own to what they measure.
 */
#include "core/layout/types/container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/layout/types/item.h"

namespace kordune {
namespace {

// Deep enough that a recursive copy or destructor would overflow the stack.
constexpr int kDepth = 200'000;

LTChar make_char(const PlaneBox& box, std::string text) {
  return LTCharBuilder(box, std::move(text), "F1", box[3] - box[1]).build();
}

TextBoxType make_box(const PlaneBox& box, std::string text) {
  LTTextLineHorizontal line(0.1);
  // The line's box is set directly, because the text box takes its own box from the boxes of its
  // lines.
  line.component = LTComponent(box);
  line.add_element(make_char(box, std::move(text)));
  LTTextBoxHorizontal tb;
  tb.add(std::move(line));
  return tb;
}

// A figure holding a figure ... `depth` levels down, the innermost holding one character.
LTFigure figure_chain(int depth) {
  LTFigure figure("Fm0", {0, 0, 1, 1}, kMatrixIdentity);
  figure.add(make_char({0, 0, 1, 1}, "x"));
  // Starts at 1 because the innermost figure already counts as a level, so the outermost name ends
  // in depth - 1.
  for (int level = 1; level < depth; ++level) {
    LTFigure outer("Fm" + std::to_string(level), {0, 0, 1, 1}, kMatrixIdentity);
    // Both steps are moves: a copy here would duplicate the whole chain at each level. The
    // moved-from figure is assigned again before it is next read.
    outer.add(std::move(figure));
    figure = std::move(outer);
  }
  return figure;
}

// The number of figure levels and the text at the bottom, walked without recursion.
std::pair<int, std::string> walk_chain(const LTFigure& top) {
  const LTFigure* figure = &top;
  int depth = 1;
  for (;;) {
    const LTItem& item = figure->container.items.at(0);
    if (const LTFigure* inner = item.figure()) {
      figure = inner;
      ++depth;
      continue;
    }
    // Anything that is not a figure must be a character here, as the pointer is not checked.
    return {depth, item.get_if<LTChar>()->text.str()};
  }
}

TEST(LTLayoutContainerTest, CopiesAreDeepAndIndependent) {
  LTPage page(4, {0, 0, 612, 792}, 90);
  page.add(make_char({1, 1, 2, 2}, "a"));
  LTFigure figure("Fm1", {0, 0, 10, 10}, kMatrixIdentity);
  figure.add(make_char({3, 3, 4, 4}, "b"));
  page.add(std::move(figure));
  // The groups are optional, so the list has to be created before anything is appended to it.
  page.container.groups.emplace();
  page.container.groups->emplace_back(
      std::vector<TextGroupElement>{make_box({0, 0, 5, 5}, "c")}, false);

  LTPage copy = page;
  EXPECT_EQ(copy.pageid, 4);
  EXPECT_EQ(copy.rotate, 90);
  EXPECT_EQ(copy.bbox(), page.bbox());
  ASSERT_EQ(copy.container.items.size(), 2u);
  LTFigure* copied_figure = copy.container.items[1].figure();
  ASSERT_NE(copied_figure, nullptr);
  // A different address shows that the nested figure was duplicated and is not shared; the text
  // change below then checks the same for its contents.
  EXPECT_NE(copied_figure, page.container.items[1].figure());
  EXPECT_EQ(copied_figure->name, "Fm1");
  copied_figure->container.items[0].get_if<LTChar>()->text = "changed";
  EXPECT_EQ(page.container.items[1].figure()->container.items[0].get_if<LTChar>()->text, "b");
  ASSERT_TRUE(copy.container.groups);
  EXPECT_EQ(copy.container.groups->at(0).elements[0].get_if<TextBoxType>()->get_text(), "c");

  // Copying an item that holds a page copies the page.
  const LTItem item(std::move(copy));
  const LTItem item_copy = item;
  EXPECT_NE(item_copy.page(), item.page());
  EXPECT_EQ(item_copy.page()->container.items.size(), 2u);
}

TEST(LTLayoutContainerTest, DeepFigureChainCopiesAndDestroysWithoutRecursion) {
  const LTFigure chain = figure_chain(kDepth);
  const LTFigure copy = chain;
  EXPECT_EQ(walk_chain(copy), (std::pair<int, std::string>{kDepth, "x"}));
  // The outermost name is \"Fm199999\", which shows that the top level was copied too and not just
  // what it contains.
  EXPECT_EQ(copy.name, "Fm" + std::to_string(kDepth - 1));
  // Pages nest too: a page inside a figure inside a page.
  LTPage page(1, {0, 0, 1, 1}, 0);
  page.add(figure_chain(kDepth));
  LTPage nested(2, {0, 0, 1, 1}, 0);
  nested.add(std::move(page));
  const LTPage nested_copy = nested;
  // The path goes from the outer page to the inner page to the top of the chain, so the pages do
  // not count towards the depth.
  EXPECT_EQ(walk_chain(*nested_copy.container.items[0].page()->container.items[0].figure()).first,
            kDepth);
}

TEST(LTTextGroupTest, DeepHierarchyCopiesAndDestroysWithoutRecursion) {
  LTTextGroup group({make_box({0, 0, 1, 1}, "bottom")}, false);
  for (int level = 1; level < kDepth; ++level) {
    // Built by moves: an initializer list would copy the whole chain at every level.
    std::vector<TextGroupElement> elements;
    elements.emplace_back(make_box({0, 0, 1, 1}, "b"));
    // The nested group always goes second, after a box; the walk below relies on that position.
    elements.emplace_back(std::move(group));
    group = LTTextGroup(std::move(elements), false);
  }
  const LTTextGroup copy = group;
  const LTTextGroup* node = &copy;
  int depth = 1;
  // Only the bottom group has a single element, so the size tells the loop where to stop.
  while (node->elements.size() == 2) {
    node = node->elements[1].group();
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  EXPECT_EQ(node->elements[0].get_if<TextBoxType>()->get_text(), "bottom");

  LTPage page(1, {0, 0, 1, 1}, 0);
  page.container.groups.emplace();
  // With the chain moved into the page's groups, copying the page has to copy the chain by way of
  // its container.
  page.container.groups->push_back(std::move(group));
  const LTPage page_copy = page;
  EXPECT_EQ(page_copy.container.groups->size(), 1u);
}

}  // namespace
}  // namespace kordune
