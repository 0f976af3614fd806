// WhiteSpaceRuns answers what a plain walk answers, from any position and in any order, and
// walks a long run once however many reads start in it.
#include "core/document/white_space_runs.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/parser/blank_bytes.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::span_of;

std::size_t plain_zeros(std::span<const std::uint8_t> file, std::size_t pos) {
  while (pos < file.size() && file[pos] == '0') ++pos;
  return pos;
}

// Short and long pieces of blanks, line ends, comments, zeros and other bytes, in an order the
// seed gives.
std::string mixed_text(std::size_t size, std::uint32_t seed) {
  const std::vector<std::string> pieces = {
      " ", "\n", "\r\n", "\r", "%", "x", "0", "\t\f", "% a note", "%\n%\n%\n", "1 0 obj",
      std::string(150, ' '), "%" + std::string(150, 'y'), "% " + std::string(120, ' ') + "z",
      std::string(90, '0'), std::string(70, '\n')};
  std::mt19937 rng(seed);
  std::string out;
  while (out.size() < size) out += pieces[rng() % pieces.size()];
  return out;
}

TEST(WhiteSpaceRunsTest, AnswersAsAPlainWalk) {
  struct Case {
    std::string text;
    std::size_t pos;
    std::size_t end;
  };
  const Case cases[] = {
      {"  x", 0, 2},
      {"x", 0, 0},
      {"%c\nobj", 0, 3},
      {"%c\r\n  %d\robj", 0, 9},
      {"%a b", 2, 3},  // from inside a comment: only what starts here counts
      {"%a \n b", 2, 5},
      {"  %no line end", 0, 14},
      {"", 0, 0},
      {std::string(1000, ' ') + "%" + std::string(1000, 'c') + "\n" + std::string(1000, '\n') + "e",
       0, 3002},
  };
  for (const Case& c : cases) {
    WhiteSpaceRuns runs;
    EXPECT_EQ(runs.skip(span_of(c.text), c.pos), c.end) << c.text.substr(0, 40);
    EXPECT_EQ(skip_white_space(span_of(c.text), c.pos), c.end) << c.text.substr(0, 40);
  }
}

TEST(WhiteSpaceRunsTest, AnswersAsAPlainWalkFromEveryPositionInAnyOrder) {
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    const std::string text = mixed_text(3000, seed);
    const std::span<const std::uint8_t> file = span_of(text);
    std::vector<std::size_t> forward(text.size() + 1);
    for (std::size_t i = 0; i < forward.size(); ++i) forward[i] = i;
    std::vector<std::size_t> backward(forward.rbegin(), forward.rend());
    std::vector<std::size_t> shuffled = forward;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
    for (const std::vector<std::size_t>* order : {&forward, &backward, &shuffled}) {
      WhiteSpaceRuns runs;
      for (std::size_t pos : *order) {
        ASSERT_EQ(runs.skip(file, pos), skip_white_space(file, pos)) << "seed " << seed << " at " << pos;
        ASSERT_EQ(runs.skip_zeros(file, pos), plain_zeros(file, pos))
            << "seed " << seed << " at " << pos;
      }
    }
  }
}

// The bytes read when a walk starts at every position of `text`, the last first.
std::size_t walked_from_every_position(const std::string& text) {
  WhiteSpaceRuns runs;
  std::size_t walked = 0;
  for (std::size_t pos = text.size(); pos-- > 0;) {
    runs.skip(span_of(text), pos, &walked);
    runs.skip_zeros(span_of(text), pos, &walked);
  }
  return walked;
}

TEST(WhiteSpaceRunsTest, ReadsThatStartInOneLongRunWalkItOnce) {
  struct Shape {
    const char* name;
    std::string unit;
  };
  const Shape shapes[] = {
      {"blanks", " "},
      {"line ends", "\r\n"},
      {"empty comments", "%\n"},
      {"comments holding blanks", "%  a \n"},
      {"one comment holding blanks and numbers", " 1 %"},
      {"zeros", "0"},
      {"blanks and zeros", "  0000  "},
  };
  for (const Shape& shape : shapes) {
    std::size_t walked[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      std::string text;
      while (text.size() < (k == 0 ? 5000u : 20000u)) text += shape.unit;
      walked[k] = walked_from_every_position(text + "x");
      // A plain walk from every position reads about half the square of the size.
      EXPECT_LE(walked[k], 4 * WhiteSpaceRuns::kDirectBytes * text.size()) << shape.name;
    }
    EXPECT_LE(walked[1], 5 * walked[0]) << shape.name << ": four times the size";
  }
}

}  // namespace
}  // namespace kordune
