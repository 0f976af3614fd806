/*
 * Checks how page labels are made, from formatting one number up to reading a /PageLabels tree out
 * of a document. The early tests call the formatters, or hand ranges straight to
 * PageLabels::from_ranges, where each range is a first page index and a dictionary with style /S,
 * prefix /P and first number /St. The later ones write PDFs as text through labelled_document, so
 * the number tree is parsed, merged and checked for errors before the same iterator runs. The
 * iterator is consumed as it is read, so each check makes a new one.
 */
#include "core/document/page_labels.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "page_test_support.h"

namespace kordune {
namespace {

Dict dict(std::initializer_list<std::pair<std::string, PDFObject>> entries) {
  Dict d;
  for (const auto& [key, value] : entries) d.set(key, value);
  return d;
}

PDFObject name(std::string text) { return PDFObject::name(std::move(text)); }
PDFObject str(std::string bytes) { return PDFObject::string(std::move(bytes)); }

// Takes the iterator by value, so callers with a named one must move it in. The loop ends because
// the iterator gives one label per page and then nothing.
std::vector<std::string> all_labels(PageLabels labels) {
  std::vector<std::string> out;
  while (auto label = labels.next()) out.push_back(*label);
  return out;
}

using Labels = std::vector<std::string>;

TEST(PageLabelsTest, NumberPartByStyle) {
  // Letters count A to Z as 1 to 26 and AA to ZZ as 27 to 702, so 52 is "AZ" and 703 is "AAA".
  // Only decimal keeps a sign or shows zero; roman and letters give an empty text for 0. Styles
  // are case sensitive and must match whole, so "d" and "DD" give no number. 4294967297 is 2^32 +
  // 1, whose low 32 bits are 1, hence "i".
  const struct {
    std::string style;
    std::int64_t value;
    std::string expected;
  } cases[] = {
      {"D", 5, "5"},
      {"D", -3, "-3"},
      {"D", 0, "0"},
      {"r", 4, "iv"},
      {"R", 1999, "MCMXCIX"},
      {"r", 4000, "mmmm"},
      {"r", 5000, "mmmmm"},
      {"r", 5009, "mmmmmix"},
      {"r", 0, ""},
      {"r", 4294967297, "i"},  // only the low 32 bits count
      {"a", 1, "a"},
      {"a", 26, "z"},
      {"a", 27, "aa"},
      {"a", 28, "ab"},
      {"A", 52, "AZ"},
      {"A", 703, "AAA"},
      {"a", 0, ""},
      {"d", 1, ""},
      {"DD", 1, ""},
      {"", 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_label_number(c.style, c.value), c.expected) << c.style << " " << c.value;
  }
}

TEST(PageLabelsTest, AbsurdlyLongRomanNumeralsAreRefused) {
  // The largest accepted value gives nothing but m's, one per thousand; one more is refused with
  // nullopt, which format_label_number turns into an empty text.
  EXPECT_EQ(format_roman(kMaxRomanLabelValue), std::string(kMaxRomanLabelValue / 1000, 'm'));
  EXPECT_EQ(format_roman(kMaxRomanLabelValue + 1), std::nullopt);
  // A negative first number read as unsigned 32-bit would otherwise need millions of letters.
  EXPECT_EQ(format_label_number("r", -3), "");
  // The first page has number -1, which is 4294967295 as unsigned 32-bit and past the limit; the
  // second has 0, which has no numeral. Both keep just the prefix.
  PageLabels labels = PageLabels::from_ranges(
      {{0, dict({{"S", name("R")}, {"P", str("x")}, {"St", PDFObject(-1)}})}}, 2);
  EXPECT_EQ(all_labels(std::move(labels)), (Labels{"x", "x"}));
}

// A range runs until the next one starts, and its numbers begin again at its own /St, or 1 without
// one: with ranges at pages 0 and 4, page 4 is "1", not "5". Pages before the first range get
// empty labels, so a range at page 2 with /St 5 gives "", "", "A-5", "A-6".
TEST(PageLabelsTest, RangesNumberTheirPages) {
  const struct {
    std::vector<LabelRange> ranges;
    std::size_t page_count;
    Labels expected;
  } cases[] = {
      {{{0, dict({{"S", name("r")}})}, {4, dict({{"S", name("D")}})}},
       6,
       {"i", "ii", "iii", "iv", "1", "2"}},
      {{{2, dict({{"S", name("D")}, {"P", str("A-")}, {"St", PDFObject(5)}})}},
       4,
       {"", "", "A-5", "A-6"}},
      {{{0, dict({{"S", name("r")}, {"St", PDFObject(0)}})}}, 2, {"", "i"}},
      {{{0, dict({{"S", name("D")}, {"St", PDFObject(-3)}})}}, 3, {"-3", "-2", "-1"}},
      // Unusable entries fall back: no style, empty prefix, first number 1.
      {{{0, dict({{"S", str("D")}, {"P", name("p")}, {"St", PDFObject(2.0)}})},
        {1, dict({{"S", name("D")}, {"St", PDFObject(2.0)}})}},
       2,
       {"", "1"}},
      {{{0, dict({{"S", name("D")}})}}, 0, {}},
      // Several ranges for one page: the last applies, and there is still one label per page.
      {{{0, dict({{"P", str("A")}})},
        {0, dict({{"P", str("B")}})},
        {0, dict({{"P", str("C")}, {"S", name("D")}})}},
       2,
       {"C1", "C2"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(all_labels(PageLabels::from_ranges(c.ranges, c.page_count)), c.expected);
  }
}

// Page index 25 has number 26, the last single letter, so index 26 is the first with two.
TEST(PageLabelsTest, LettersRunPastZ) {
  Labels labels = all_labels(PageLabels::from_ranges({{0, dict({{"S", name("A")}})}}, 28));
  ASSERT_EQ(labels.size(), 28u);
  EXPECT_EQ(labels[0], "A");
  EXPECT_EQ(labels[25], "Z");
  EXPECT_EQ(labels[26], "AA");
  EXPECT_EQ(labels[27], "AB");
}

// Prefix bytes are decoded as a PDF text string and come out as UTF-8. A leading FE FF marks
// UTF-16BE; without it the bytes are read as PDFDocEncoding. The second case passes its length,
// since a string made from the bare literal would stop at the zero byte.
TEST(PageLabelsTest, PrefixIsATextString) {
  const struct {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"A-", "A-"},
      {std::string("\xFE\xFF\x00\x41", 4), "A"},
      {"\xFE\xFF\x04\x1F\x04\x40", "\xD0\x9F\xD1\x80"},  // UTF-16BE "Пр"
      {"\x80", "\xE2\x80\xA2"},                            // PDFDocEncoding bullet
  };
  for (const auto& c : cases) {
    auto labels = PageLabels::from_ranges({{0, dict({{"P", str(c.bytes)}})}}, 1);
    EXPECT_EQ(labels.next(), c.expected);
  }
}

TEST(PageLabelsTest, SkippingCallsNext) {
  auto make = [] {
    return PageLabels::from_ranges({{0, dict({{"S", name("r")}})}, {4, dict({{"S", name("D")}})}},
                                   6);
  };
  PageLabels labels = make();
  // nth(2) drops two labels and returns the third, so next goes on with the fourth. nth(0) is the
  // same as next. After "1" just one label is left, and nth(5) runs off the end.
  EXPECT_EQ(labels.nth(2), "iii");
  EXPECT_EQ(labels.next(), "iv");
  EXPECT_EQ(labels.nth(0), "1");
  EXPECT_EQ(labels.nth(5), std::nullopt);
  PageLabels other = make();
  // advance_by returns how many labels it really skipped: 6 of the 10 asked for.
  EXPECT_EQ(other.advance_by(10), 6u);
  EXPECT_EQ(other.next(), std::nullopt);
}


// A document whose catalog holds `labels` (a /PageLabels value) and whose page tree has `pages`
// pages and declares `count` (no /Count when absent); extra objects start at 4.
PDFDocument::Ptr labelled_document(std::string labels, std::size_t pages,
                                   std::optional<std::uint64_t> count,
                                   std::vector<std::pair<std::uint32_t, std::string>> objects) {
  // Page objects are numbered from 100000 to stay clear of the low numbers the tests use for label
  // nodes; the deep chain below takes 10 to 5009. Object 2 is the page tree root, so extra objects
  // must not use it.
  std::string kids;
  for (std::uint32_t i = 0; i < pages; ++i) {
    objects.emplace_back(100'000 + i, "<< /Type /Page /MediaBox [0 0 1 1] >>");
    kids += fmt::format("{} 0 R ", 100'000 + i);
  }
  objects.emplace_back(2, fmt::format("<< /Type /Pages /Kids [{}] {} >>", kids,
                                      count ? fmt::format("/Count {}", *count) : ""));
  return page_testing::open_pdf(page_testing::pdf_with("/Pages 2 0 R " + labels, objects));
}

// The label iterator's labels of such a document.
Result<Labels> document_labels(std::string labels, std::size_t pages,
                               std::optional<std::uint64_t> count,
                               std::vector<std::pair<std::uint32_t, std::string>> objects = {}) {
  auto doc = labelled_document(std::move(labels), pages, count, std::move(objects));
  // A document that does not open becomes an error of its own, so the caller's check fails instead
  // of a null pointer being read.
  if (!doc) return fail(PdfError::not_initialized());
  return all_labels(KD_TRY(doc->get_page_labels()));
}

// Ranges are put in order of their page index, whatever the order of the kids: node 5, listed
// first, holds the range for page 3 and node 4 the one for page 0. In the second case page 2
// points to a string instead of a dictionary. That still starts a range, an empty one, which ends
// "b" and leaves the last three labels blank.
TEST(PageLabelsTest, NumberTreeKidsMergeSorted) {
  const struct {
    std::string labels;
    std::vector<std::pair<std::uint32_t, std::string>> objects;
    Labels expected;
  } cases[] = {
      {"/PageLabels << /Kids [5 0 R 4 0 R] >>",
       {{4, "<< /Nums [0 << /S /r >>] >>"}, {5, "<< /Nums [3 << /S /D >>] >>"}},
       {"i", "ii", "iii", "1", "2"}},
      {"/PageLabels 6 0 R",
       {{6, "<< /Nums 7 0 R /Kids [8 0 R] >>"},
        {7, "[0 << /P (a) >> 2 9 0 R 4]"},  // the odd last element is ignored
        {8, "<< /Kids [<< /Nums [1 << /P (b) >>] >>] >>"},
        {9, "(not a dictionary)"}},
       {"a", "b", "", "", ""}},
      // Nodes reached again (a cycle back to the root, a kid listed twice) are read once.
      {"/PageLabels 4 0 R",
       {{4, "<< /Kids [4 0 R 5 0 R 5 0 R] >>"}, {5, "<< /Kids [4 0 R] /Nums [0 << /S /A >>] >>"}},
       {"A", "B", "C", "D", "E"}},
      {"/PageLabels << /Nums [0 << /S /D >>] >>", {}, {"1", "2", "3", "4", "5"}},
  };
  for (const auto& c : cases) {
    auto labels = document_labels(c.labels, 5, 5, c.objects);
    ASSERT_TRUE(labels.has_value()) << c.labels << ": " << labels.error().message();
    EXPECT_EQ(*labels, c.expected) << c.labels;
  }
}

TEST(PageLabelsTest, MalformedTreesFail) {
  // A tree that yields no range counts as having no labels; /Nums [0] is such a case, since its
  // odd last element is dropped. Otherwise the first bad node fails the whole read, even when a
  // good range came before it, as in the last case. Object 4 is the integer 1, so as a kid it
  // gives a type error.
  const struct {
    std::string labels;
    PdfError expected;
  } cases[] = {
      {"", PdfError::no_page_labels()},
      {"/PageLabels << >>", PdfError::no_page_labels()},
      {"/PageLabels << /Nums [0] >>", PdfError::no_page_labels()},
      {"/PageLabels 9 0 R", PdfError::object_not_found(9)},
      {"/PageLabels [0 << /S /D >>]", PdfError::type_error("dict", "array")},
      {"/PageLabels << /Nums [0 << /S /D >> /Foo << /S /r >>] >>", PdfError::type_error("int", "name")},
      {"/PageLabels << /Nums [0.0 << /S /D >>] >>", PdfError::type_error("int", "real")},
      {"/PageLabels << /Nums 5 >>", PdfError::type_error("array", "int")},
      {"/PageLabels << /Kids << >> >>", PdfError::type_error("array", "dict")},
      {"/PageLabels << /Kids [4 0 R] >>", PdfError::type_error("dict", "int")},
      {"/PageLabels << /Nums [0 9 0 R] >>", PdfError::object_not_found(9)},
      {"/PageLabels << /Nums [0 << >>] /Kids [9 0 R] >>", PdfError::object_not_found(9)},
  };
  for (const auto& c : cases) {
    auto labels = document_labels(c.labels, 2, 2, {{4, "1"}});
    ASSERT_FALSE(labels.has_value()) << c.labels;
    EXPECT_EQ(labels.error(), c.expected) << c.labels << ": " << labels.error().message();
  }
}

TEST(PageLabelsTest, EveryPageOfTheListHasItsLabel) {
  // The labels follow the pages the tree holds, whatever its /Count says: the label iterator,
  // the pages built by position and the page walk agree.
  const std::string labels = "/PageLabels << /Nums [0 << /S /D >> 2 << /S /r >>] >>";
  const struct {
    std::size_t pages;
    std::optional<std::uint64_t> count;
    Labels expected;
  } cases[] = {
      {3, 3, {"1", "2", "i"}},
      {3, 1, {"1", "2", "i"}},
      {3, std::nullopt, {"1", "2", "i"}},
      {3, 9, {"1", "2", "i"}},
      {4, 0, {"1", "2", "i", "ii"}},
      // A count no file of this size can hold costs nothing.
      {2, 1'000'000'000'000, {"1", "2"}},
  };
  for (const auto& c : cases) {
    const std::string context =
        fmt::format("{} pages, /Count {}", c.pages, c.count ? std::to_string(*c.count) : "none");
    auto doc = labelled_document(labels, c.pages, c.count, {});
    ASSERT_TRUE(doc) << context;
    auto iterated = doc->get_page_labels();
    ASSERT_TRUE(iterated.has_value()) << context << ": " << iterated.error().message();
    EXPECT_EQ(all_labels(std::move(*iterated)), c.expected) << context;
    ASSERT_EQ(doc->page_count(), c.pages) << context;
    Labels by_position;
    for (std::size_t i = 0; i < c.pages; ++i) {
      auto page = PDFPage::get_page_by_index(*doc, i);
      ASSERT_TRUE(page.has_value()) << context;
      by_position.push_back(page->label.value_or("<none>"));
    }
    EXPECT_EQ(by_position, c.expected) << context;
    Labels walked;
    PageIterator pages = PDFPage::create_pages(*doc);
    while (auto page = pages.next()) {
      ASSERT_TRUE(page->has_value()) << context;
      walked.push_back((*page)->label.value_or("<none>"));
    }
    EXPECT_EQ(walked, c.expected) << context;
  }
}

TEST(PageLabelsTest, DeepKidChainsEndTheRead) {
  // Each node's only kid is the next node; the ranges of nodes past the depth limit are dropped
  // instead of exhausting the stack, while shallow ranges still count.
  constexpr std::uint32_t kChain = 5000;
  std::vector<std::pair<std::uint32_t, std::string>> objects;
  // Nodes are objects 10 to 5009, and the last one names object 5010, which is not written.
  // Reading that far would fail with a missing object or label page 1 "deep". Two labels of "top"
  // show that the read stopped earlier and kept the root's range.
  for (std::uint32_t i = 0; i < kChain; ++i) {
    std::string nums = i == 0 ? "/Nums [0 << /P (top) >>]" : i + 1 == kChain ? "/Nums [1 << /P (deep) >>]" : "";
    objects.emplace_back(10 + i, fmt::format("<< {} /Kids [{} 0 R] >>", nums, 11 + i));
  }
  auto labels = document_labels("/PageLabels 10 0 R", 2, 2, objects);
  ASSERT_TRUE(labels.has_value()) << labels.error().message();
  EXPECT_EQ(*labels, (Labels{"top", "top"}));
}

}  // namespace
}  // namespace kordune
