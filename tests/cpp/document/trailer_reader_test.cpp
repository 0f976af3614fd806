// A trailer dictionary read as syntax: its strings and comments end nothing, only its own ">>"
// closes it, and one that breaks off keeps what it read before the break.
#include "core/document/trailer_reader.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::span_of;

std::vector<std::string> keys_of(const Dict& dict) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : dict) keys.push_back(key);
  return keys;
}

TEST(TrailerReaderTest, ReadsToItsOwnCloseOrKeepsWhatCameBeforeTheBreak) {
  struct Case {
    std::string text;
    std::vector<std::string> keys;
    bool closed;
    std::string_view rest;  // what follows the bytes the read took
  };
  const Case cases[] = {
      {"<< /A 1 /B 2 0 R >>\nstartxref", {"A", "B"}, true, "\nstartxref"},
      // Keywords, ">>" and "<<" inside comments and strings are no syntax.
      {"<< /A 1 % was: trailer << /Size 6 >>\n/B 2 >>x", {"A", "B"}, true, "x"},
      {"<< /A (see trailer << /Size 6 >>) /B 2 >>x", {"A", "B"}, true, "x"},
      {"<< /A (\nxref\n0 1\n0000000000 65535 f \n) /B 2 >>x", {"A", "B"}, true, "x"},
      {"<< /A (escaped \\) trailer << >>) /B (nested (>>) x) >>x", {"A", "B"}, true, "x"},
      {"<< /A <74726169 6c6572> /B [(>>) << /C (xref) >>] >>x", {"A", "B"}, true, "x"},
      {"<< /A /xref /B /trailer >>x", {"A", "B"}, true, "x"},
      {"% a comment first\n<< /A 1 >>x", {"A"}, true, "x"},
      // Never closed: a keyword where a key or a value belongs, or a token that is no key.
      {"<< /A 1 /B 2 0 R\nstartxref\n0\n", {"A", "B"}, false, "startxref\n0\n"},
      {"<< /A 1 /B xref 0 1", {"A"}, false, "xref 0 1"},
      {"<< /A 1 /B << /C (x) /D [1 2 startxref", {"A"}, false, "startxref"},
      {"<< /A 1 /B [1 2 xref", {"A"}, false, "xref"},
      {"<< /A 1 /B [1 xref", {"A"}, false, "xref"},
      {"<< /A 6 0 /B 1 >>", {"A"}, false, "0 /B 1 >>"},
      {"<< /A 1 /B <</C 1>>", {"A", "B"}, false, ""},
      // A string that never closes takes everything after it.
      {"<< /A 1 /B (never closed >> trailer", {"A"}, false, ""},
      {"<< /A 1 /B [<00> (never closed >> trailer", {"A"}, false, ""},
      {"<< /A 1 (never closed >>", {"A"}, false, ""},
  };
  for (const Case& c : cases) {
    const std::string file = "trailer" + c.text;
    TrailerRead read = read_trailer(span_of(file), 7, file.size());
    ASSERT_TRUE(read.dict.has_value()) << c.text;
    EXPECT_EQ(keys_of(*read.dict), c.keys) << c.text;
    EXPECT_EQ(read.closed, c.closed) << c.text;
    EXPECT_EQ(file.substr(read.end), c.rest) << c.text;
  }
  for (std::string_view none : {"xref", "", "(<< /A 1 >>)", "/A 1 >>"}) {
    const std::string file = "trailer" + std::string(none);
    EXPECT_FALSE(read_trailer(span_of(file), 7, file.size()).dict.has_value()) << none;
  }
}

TEST(TrailerReaderTest, ValuesAreReadWhole) {
  const std::string file =
      "trailer<< /Size 6 /Root 1 0 R /ID [<0123> (ab\\)c)] /Info << /Title (t >> u) >> >>";
  TrailerRead read = read_trailer(span_of(file), 7, file.size());
  ASSERT_TRUE(read.closed);
  EXPECT_EQ(*read.dict->get("Size")->int_if(), 6);
  EXPECT_EQ(*read.dict->get("Root")->ref_if(), (PDFObjRef{1, 0}));
  const PDFObject::Array& id = *read.dict->get("ID")->array_if();
  ASSERT_EQ(id.size(), 2u);
  EXPECT_EQ(*id[0].string_if(), "\x01\x23");
  EXPECT_EQ(*id[1].string_if(), "ab)c");
  EXPECT_EQ(*read.dict->get("Info")->dict_if()->get("Title")->string_if(), "t >> u");
}

TEST(TrailerReaderTest, NothingPastTheBoundIsRead) {
  const std::string file = "trailer<< /A 1 /B (xy) >>";
  const std::size_t inside_b = file.find("xy");
  TrailerRead read = read_trailer(span_of(file), 7, inside_b);
  EXPECT_FALSE(read.closed);
  EXPECT_EQ(keys_of(*read.dict), std::vector<std::string>{"A"});
  EXPECT_EQ(read.end, inside_b);
}

// A section's trailer never holds the section its own /Prev or /XRefStm names: one that points
// ahead into what the dictionary would read ends it there.
TEST(TrailerReaderTest, ALinkAheadEndsTheTrailerOfAChain) {
  for (std::string_view key : {"Prev", "XRefStm"}) {
    const std::string head = "trailer<< /" + std::string(key) + " ";
    const std::string tail = " /A (xref\n0 0\ntrailer) /B 1 >>";
    // The offset's digits are as long as the one written, so the position is known in advance.
    const std::size_t target = head.size() + 4 + tail.find("xref");
    const std::string file = head + fmt::format("{:04d}", target) + tail;
    ASSERT_EQ(file.compare(target, 4, "xref"), 0);

    TrailerRead chain = read_trailer(span_of(file), 7, file.size(), 0);
    EXPECT_FALSE(chain.closed) << key;
    EXPECT_EQ(keys_of(*chain.dict), std::vector<std::string>{std::string(key)}) << key;
    EXPECT_EQ(chain.end, target) << key;

    TrailerRead alone = read_trailer(span_of(file), 7, file.size());
    EXPECT_TRUE(alone.closed) << key;
    EXPECT_EQ(alone.dict->size(), 3u) << key;

    // Counted from a base that puts it past the end of the file (or of any offset), it ends
    // nothing.
    for (std::size_t base : {file.size(), SIZE_MAX - 1}) {
      TrailerRead elsewhere = read_trailer(span_of(file), 7, file.size(), base);
      EXPECT_TRUE(elsewhere.closed) << key << " from " << base;
    }
  }
}

}  // namespace
}  // namespace kordune
