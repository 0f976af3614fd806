// Page selection: build_page_order over the page index, the sequential enumeration with its
// error rules, and the option defaults.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/driver_fixtures.h"
#include "core/api/extract_options.h"
#include "core/api/page_numbers.h"
#include "core/api/selected_pages.h"
#include "core/api/thread_count.h"
#include "core/document/page_index.h"

namespace kordune {
namespace {

using api_test::open_bytes;
using api_test::pages_pdf;
using Numbers = std::optional<std::vector<std::size_t>>;

// Compares two ways of choosing pages from the same ExtractOptions: build_page_order, which
// returns indices, and SelectedPageIterator, which hands out pages one by one and is drained by
// collect_selected_pages. The parameterized suites run on documents of blank pages, and the step
// suite demands the same indices from both ways. The fixture swaps the document for a scripted
// PageSource, so that a test can place errors at chosen positions and count the items pulled.
// Separate tests fix PageNumbers, the option defaults and the thread count under a narrowed
// affinity mask.
struct OrderCase {
  // Becomes part of the gtest name, so it must be unique in its suite and hold only letters,
  // digits and underscores.
  const char* name;
  std::size_t pages;
  // nullopt selects every page, while a present but empty list selects none.
  Numbers page_numbers;
  // 0 means no limit.
  std::size_t maxpages;
  std::vector<std::size_t> expected;
};

class BuildPageOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(BuildPageOrderTest, SelectsInDocumentOrder) {
  const OrderCase& c = GetParam();
  auto doc = open_bytes(pages_pdf(std::vector<std::string>(c.pages, "")));
  ASSERT_TRUE(doc);
  // Checked first because each expected list counts on exactly this many pages.
  ASSERT_EQ(doc->page_index().len(), c.pages);
  ExtractOptions options;
  options.page_numbers = c.page_numbers;
  options.maxpages = c.maxpages;
  EXPECT_EQ(build_page_order(*doc, options), c.expected);
}

// Numbers {5, 2, 2, 99} on 10 pages give {2, 5}: sorted, the duplicate dropped, 99 past the end
// ignored. The limit applies after sorting, so {5, 2} with maxpages 1 keeps page 2, not the 5
// listed first.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildPageOrderTest,
    ::testing::Values(
        OrderCase{"AllPages", 4, std::nullopt, 0, {0, 1, 2, 3}},
        OrderCase{"EmptyDocument", 0, std::nullopt, 0, {}},
        OrderCase{"EmptyDocumentWithNumbers", 0, Numbers{{0, 1}}, 2, {}},
        OrderCase{"DocumentOrderDuplicatesOutOfRange", 10, Numbers{{5, 2, 2, 99}}, 0, {2, 5}},
        OrderCase{"EmptyList", 10, Numbers{std::vector<std::size_t>{}}, 0, {}},
        OrderCase{"MaxpagesCountsSelectedPages", 10, Numbers{{5, 2}}, 1, {2}},
        OrderCase{"MaxpagesBeyondCount", 2, std::nullopt, 3, {0, 1}},
        OrderCase{"MaxpagesLimitsAll", 5, std::nullopt, 2, {0, 1}},
        OrderCase{"LastPageOnly", 5, Numbers{{4}}, 0, {4}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

// A step form (a Python range read through its bounds) selects what the list of its numbers
// selects, however far it reaches.
struct StepCase {
  const char* name;
  // `last` is inclusive: first 1, last 5, step 2 selects 1, 3 and 5.
  std::size_t first, last, step, maxpages;
  std::vector<std::size_t> expected;
};

class StepSelectionTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepSelectionTest, SelectsLikeTheListOfItsNumbers) {
  const StepCase& c = GetParam();
  auto doc = open_bytes(pages_pdf(std::vector<std::string>(6, "")));
  ASSERT_TRUE(doc);
  ExtractOptions options;
  options.page_numbers = PageNumbers::every_step(c.first, c.last, c.step);
  options.maxpages = c.maxpages;
  EXPECT_EQ(build_page_order(*doc, options), c.expected);
  // The iterator gets the same options and must take the very pages that build_page_order listed.
  auto selected = collect_selected_pages(SelectedPageIterator(*doc, options));
  ASSERT_TRUE(selected);
  std::vector<std::size_t> indices;
  for (const SelectedPage& page : *selected) indices.push_back(page.index);
  EXPECT_EQ(indices, c.expected);
}

// The largest index makes careless stepping wrap around: in StepOfTheWholeRange, 4 + SIZE_MAX is 3
// again, which is still below the last number 4.
constexpr std::size_t kLast = SIZE_MAX;

INSTANTIATE_TEST_SUITE_P(
    Cases, StepSelectionTest,
    ::testing::Values(StepCase{"All", 0, 5, 1, 0, {0, 1, 2, 3, 4, 5}},
                      StepCase{"EveryOther", 1, 5, 2, 0, {1, 3, 5}},
                      StepCase{"ToTheLargestIndex", 0, kLast, 1, 0, {0, 1, 2, 3, 4, 5}},
                      StepCase{"StepsPastTheDocument", 2, kLast, kLast / 3, 0, {2}},
                      StepCase{"StepOfTheWholeRange", 4, 4, kLast, 0, {4}},
                      StepCase{"StartsPastTheDocument", 6, kLast, 1, 0, {}},
                      StepCase{"MaxpagesCountsSelectedPages", 1, kLast, 2, 2, {1, 3}},
                      StepCase{"FirstAfterLastIsEmpty", 3, 2, 1, 0, {}},
                      StepCase{"StepZeroCountsAsOne", 3, 4, 0, 0, {3, 4}}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return info.param.name; });

TEST(PageNumbersTest, ListAndStepForms) {
  const PageNumbers list(std::vector<std::size_t>{9, 2, 2, 5});
  EXPECT_FALSE(list.empty());
  // The list is unsorted with 9 in front, so neither end can be read off its first or last
  // element.
  EXPECT_EQ(list.smallest(), 2u);
  EXPECT_EQ(list.largest(), 9u);
  EXPECT_TRUE(list.contains(5));
  EXPECT_FALSE(list.contains(4));
  EXPECT_TRUE(PageNumbers(std::vector<std::size_t>{}).empty());

  // SIZE_MAX is a multiple of 5, so kLast - 2 leaves remainder 3 like the first number and is
  // itself on a step.
  const PageNumbers steps = PageNumbers::every_step(3, kLast - 2, 5);
  EXPECT_EQ(steps.smallest(), 3u);
  EXPECT_EQ(steps.largest(), kLast - 2);
  EXPECT_TRUE(steps.contains(8));
  EXPECT_TRUE(steps.contains(kLast - 2));
  EXPECT_FALSE(steps.contains(kLast - 1));
  // The lower bound needs its own test: 2 - 3 wraps to SIZE_MAX, which divides by 5 and would pass
  // for a step.
  EXPECT_FALSE(steps.contains(2));
  EXPECT_FALSE(steps.contains(9));
  EXPECT_TRUE(PageNumbers::every_step(1, 0, 1).empty());
}

class SelectedPageIteratorTest : public ::testing::Test {
 protected:
  // Items numbered 0.. of which those in `errors` fail with a distinct error.
  static PageSource source(std::size_t count, std::vector<std::size_t> errors,
                           std::size_t* pulled = nullptr) {
    // The closure keeps its own position in `next`, hence mutable. `pulled` is a plain pointer, so
    // the counter must outlive the source.
    return [count, errors, pulled, next = std::size_t{0}]() mutable
           -> std::optional<Result<PDFPage>> {
      if (next == count) return std::nullopt;
      // The number is used up before the error check, so a broken item still occupies its position
      // and the source carries on behind it.
      const std::size_t number = next++;
      if (pulled) ++*pulled;
      for (std::size_t e : errors) {
        if (e == number) {
          return Result<PDFPage>(
              fail(PdfError::syntax_error("page " + std::to_string(number) + " is broken")));
        }
      }
      PDFPage page;
      // The id encodes the position, which lets run() notice a page that was handed on under the
      // wrong index.
      page.pageid = static_cast<std::uint32_t>(100 + number);
      return Result<PDFPage>(std::move(page));
    };
  }

  // The page numbers taken, or the error's text.
  static std::string run(PageSource pages, Numbers numbers, std::size_t maxpages) {
    ExtractOptions options;
    options.page_numbers = std::move(numbers);
    options.maxpages = maxpages;
    auto selected = collect_selected_pages(SelectedPageIterator(std::move(pages), options));
    if (!selected) return "error: " + selected.error().message();
    std::string out;
    for (const SelectedPage& page : *selected) {
      EXPECT_EQ(page.page.pageid, 100 + page.index);
      out += std::to_string(page.index) + ",";
    }
    return out;
  }
};

TEST_F(SelectedPageIteratorTest, ErrorRules) {
  // An error at a position that is not selected is discarded.
  EXPECT_EQ(run(source(3, {0}), Numbers{{1}}, 0), "1,");
  // An error beyond maxpages is never reached.
  EXPECT_EQ(run(source(3, {1}), std::nullopt, 1), "0,");
  // An error at a selected position within maxpages ends the enumeration.
  EXPECT_EQ(run(source(3, {1}), std::nullopt, 0), "error: PDF syntax error: page 1 is broken");
  // Page 0 fills one of the two places, so the error at 1 still falls within the limit.
  EXPECT_EQ(run(source(3, {1}), std::nullopt, 2), "error: PDF syntax error: page 1 is broken");
  // The error at 2 is passed over, the one at 3 is selected. Page 0, already taken by then, is
  // lost with the failed result.
  EXPECT_EQ(run(source(4, {2, 3}), Numbers{{3, 0}}, 0),
            "error: PDF syntax error: page 3 is broken");
  // Errors take numbers like pages do.
  EXPECT_EQ(run(source(5, {1}), Numbers{{2, 4}}, 0), "2,4,");
  EXPECT_EQ(run(source(3, {}), Numbers{std::vector<std::size_t>{}}, 0), "");
}

TEST_F(SelectedPageIteratorTest, StopsOnceNothingMoreCanBeTaken) {
  std::size_t pulled = 0;
  EXPECT_EQ(run(source(1000, {}, &pulled), Numbers{{1, 3}}, 0), "1,3,");
  // Items 0 to 3 are pulled, the skipped ones included. After the largest wanted number, 3, the
  // remaining 996 stay untouched.
  EXPECT_EQ(pulled, 4u);
  pulled = 0;
  EXPECT_EQ(run(source(1000, {}, &pulled), std::nullopt, 2), "0,1,");
  EXPECT_EQ(pulled, 2u);
}

TEST_F(SelectedPageIteratorTest, NothingAfterTheError) {
  ExtractOptions options;
  SelectedPageIterator pages(source(3, {0}), options);
  auto first = pages.next();
  // Two layers: the outer optional says that there is an item, the inner Result that this item is
  // an error.
  ASSERT_TRUE(first && !first->has_value());
  // The source could still deliver pages 1 and 2, so it is the iterator that has to remember the
  // error.
  EXPECT_FALSE(pages.next().has_value());
}

TEST(ExtractOptionsTest, Defaults) {
  const ExtractOptions options;
  EXPECT_EQ(options.password, "");
  EXPECT_FALSE(options.page_numbers.has_value());
  EXPECT_EQ(options.maxpages, 0u);
  EXPECT_TRUE(options.caching);
  EXPECT_FALSE(options.laparams.has_value());
  EXPECT_EQ(effective_laparams(options), LAParams());
  ASSERT_TRUE(LAParams().boxes_flow.has_value());
  EXPECT_EQ(*LAParams().boxes_flow, 0.5);

  ExtractOptions custom;
  custom.laparams = LAParams();
  custom.laparams->char_margin = 7.0;
  EXPECT_EQ(effective_laparams(custom).char_margin, 7.0);

  EXPECT_EQ(cache_capacity(true), 1024u);
  EXPECT_EQ(cache_capacity(false), 0u);
}

TEST(ThreadCountTest, FollowsTheAffinityMask) {
  const std::size_t all = default_thread_count();
  EXPECT_GE(all, 1u);
  {
    // The pin lives only in this block. The last check of the test relies on the full count being
    // back once both blocks are left.
    api_test::AffinityPin pin(1);
    EXPECT_EQ(default_thread_count(), 1u);
  }
  // With a single usable CPU a count of 2 could not be reached.
  if (all >= 2) {
    api_test::AffinityPin pin(2);
    EXPECT_EQ(default_thread_count(), 2u);
  }
  EXPECT_EQ(default_thread_count(), all);
}

}  // namespace
}  // namespace kordune
