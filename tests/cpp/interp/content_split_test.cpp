// Content split over two or three streams at every position reads as the unsplit content,
// except where a split falls inside a keyword whose bytes before it already form a complete
// operator: that keyword ends at the split, as if a space stood there.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content_test_util.h"
#include "core/interp/detail/content_bytes.h"

namespace kordune {
namespace {

using content_test::parse_positioned;
using content_test::Positioned;

const std::string kContent =
    "BT /F1 12 Tf 1 0 0 1 72 720 Tm (Hello \\(world\\)\\101) Tj [(A) -120.5 (B)] TJ <48 65> Tj "
    "ET q 0.5 0 0 RG 1 w 10 10 m 20 20 l S Q BI /W 2 /H 1 /F /AHx ID 0A1B EI 0 0 d0 "
    "/P <</MCID 3>> BDC EMC % comment\r\n true false -.5 +3 .25 /N#41me <<>> f* W* n";

struct Extent {
  std::size_t begin;
  std::size_t end;
};

// The keywords of the unsplit content (operators, true and false) with their byte ranges.
std::vector<Extent> keyword_extents(const std::vector<Positioned>& tokens) {
  std::vector<Extent> extents;
  for (const auto& t : tokens) {
    std::size_t length = 0;
    if (t.text.starts_with("op:")) length = t.text.size() - 3;
    if (t.text == "true" || t.text == "false") length = t.text.size();
    if (length > 0) extents.push_back({t.pos, t.pos + length});
  }
  // "BI" is taken in by the inline image that follows it.
  for (std::size_t at = kContent.find(" BI "); at != std::string::npos;
       at = kContent.find(" BI ", at + 1)) {
    extents.push_back({at + 1, at + 3});
  }
  return extents;
}

// Whether keyword bytes `before` at the end of a stream stop there when `next` follows.
bool stops_at_split(std::string_view before, char next) {
  const bool number_follows =
      content_bytes::is_digit(static_cast<std::uint8_t>(next)) || next == '+' || next == '-' ||
      next == '.';
  if (before == "true" || before == "false") return number_follows;
  if (Keyword::lookup(before) == KeywordId::Unknown) return false;
  return !(before == "d" && (next == '0' || next == '1'));
}

// What the split at `cuts` must read as: the unsplit content with a space at every cut that
// ends a keyword early; `exact` tells whether no cut did.
std::string expected_content(const std::vector<Extent>& keywords,
                             const std::vector<std::size_t>& cuts, bool& exact) {
  std::vector<std::size_t> spaces;
  for (std::size_t cut : cuts) {
    for (const auto& k : keywords) {
      if (!(k.begin < cut && cut < k.end)) continue;
      std::size_t begin = k.begin;
      for (std::size_t s : spaces) {
        if (s > k.begin && s < cut) begin = s;
      }
      if (stops_at_split(std::string_view(kContent).substr(begin, cut - begin), kContent[cut])) {
        spaces.push_back(cut);
      }
    }
  }
  exact = spaces.empty();
  std::string content = kContent;
  for (auto it = spaces.rbegin(); it != spaces.rend(); ++it) content.insert(*it, " ");
  return content;
}

std::vector<std::string> texts(const std::vector<Positioned>& tokens) {
  std::vector<std::string> out;
  for (const auto& t : tokens) out.push_back(t.text);
  return out;
}

void check_split(const std::vector<Extent>& keywords, const std::vector<Positioned>& whole,
                 const std::vector<std::size_t>& cuts) {
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    parts.push_back(std::string_view(kContent).substr(from, cut - from));
    from = cut;
  }
  parts.push_back(std::string_view(kContent).substr(from));
  const auto split = parse_positioned(parts);
  bool exact = true;
  const std::string expected = expected_content(keywords, cuts, exact);
  const std::string where = fmt::format("cuts at {}", fmt::join(cuts, ","));
  if (exact) {
    ASSERT_EQ(split, whole) << where;
  } else {
    ASSERT_EQ(texts(split), texts(parse_positioned({expected}))) << where;
  }
}

TEST(ContentSplitTest, TwoStreamsAtEveryPosition) {
  const auto whole = parse_positioned({kContent});
  ASSERT_GT(whole.size(), 45u);
  const auto keywords = keyword_extents(whole);
  for (std::size_t cut = 0; cut <= kContent.size(); ++cut) check_split(keywords, whole, {cut});
}

TEST(ContentSplitTest, ThreeStreamsAtEveryPairOfPositions) {
  const auto whole = parse_positioned({kContent});
  const auto keywords = keyword_extents(whole);
  for (std::size_t a = 0; a <= kContent.size(); ++a) {
    for (std::size_t b = a; b <= kContent.size(); ++b) check_split(keywords, whole, {a, b});
  }
}

// The exceptions themselves, spelled out.
TEST(ContentSplitTest, OperatorPrefixesEndAtTheSplit) {
  using content_test::parse_streams;
  using Texts = std::vector<std::string>;
  EXPECT_EQ(parse_streams({"0 0 0 R", "G"}), (Texts{"0", "0", "0", "op:R", "op:G"}));
  EXPECT_EQ(parse_streams({"/P <<>> B", "DC EMC"}), (Texts{"/P", "<<>>", "op:B", "op:DC", "op:EMC"}));
  EXPECT_EQ(parse_streams({"f", "alse"}), (Texts{"op:f", "op:alse"}));
  EXPECT_EQ(parse_streams({"0 0 d", "0"}), (Texts{"0", "0", "op:d0"}));
}

}  // namespace
}  // namespace kordune
