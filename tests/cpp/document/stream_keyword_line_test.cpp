// Where a stream's data start and end around its keywords: comments and blanks before "stream",
// blanks and one line end after it; only blanks between the data and "endstream", so that a
// /Length that stops on a "%" of the data is wrong.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/document/stream_data.h"
#include "core/document/white_space_runs.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::span_of;

TEST(StreamKeywordLineTest, DataStartAfterTheKeywordLine) {
  struct Case {
    std::string rest;  // what follows a stream's dictionary
    std::optional<std::string> data;  // what the data start with, nothing when no keyword
  };
  const Case cases[] = {
      {"\nstream\nDATA", "DATA"},
      {"stream\r\nDATA", "DATA"},
      {"stream\rDATA", "DATA"},
      {"stream \r\nDATA", "DATA"},
      {"stream\t \nDATA", "DATA"},
      {"stream \rDATA", "DATA"},
      {"\n% note\nstream\nDATA", "DATA"},
      {" % note\r\nstream\r\nDATA", "DATA"},
      {"%a\n%b\n  stream\nDATA", "DATA"},
      // Blanks that no line end follows are the data's own.
      {"stream DATA", " DATA"},
      {"stream\nDATA", "DATA"},
      // The keyword inside a comment is none.
      {"% stream\nDATA", std::nullopt},
      {"junk stream\nDATA", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<std::size_t> start = stream_data_start(span_of(c.rest));
    ASSERT_EQ(start.has_value(), c.data.has_value()) << c.rest;
    if (start) EXPECT_EQ(c.rest.substr(*start), *c.data) << c.rest;
  }
}

TEST(StreamKeywordLineTest, OnlyBlanksStandBetweenTheDataAndEndstream) {
  struct Case {
    std::string file;  // data from offset 0
    std::size_t length;
    bool lands;
  };
  const std::string long_blanks(300, ' ');
  const Case cases[] = {
      {"abc\nendstream", 3, true},
      {"abc\r\n  \t endstream", 3, true},
      {"abc" + long_blanks + "\nendstream", 3, true},
      {"abcendstream", 3, true},
      // A "%" after the length is data: the length stopped short.
      {"ab% done\nendstream", 2, false},
      {"abc\n% note\nendstream", 3, false},
      {"abc" + long_blanks + "%" + long_blanks + "\nendstream", 3, false},
  };
  for (const Case& c : cases) {
    WhiteSpaceRuns white;
    EXPECT_EQ(endstream_after(span_of(c.file), 0, c.length, c.file.size(), white).has_value(),
              c.lands)
        << c.file;
    // The size read for such a stream: the length when it lands, else up to "endstream".
    const std::size_t size = stream_data_size(span_of(c.file), 0, c.file.size(), c.length, white);
    if (c.lands) {
      EXPECT_EQ(size, c.length) << c.file;
    } else {
      EXPECT_GT(size, c.length) << c.file;
    }
  }
}

}  // namespace
}  // namespace kordune
