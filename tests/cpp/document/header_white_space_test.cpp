// Blanks and comments between the parts of an object header ("1 0<100 blanks>obj",
// "1 0 %c<newline>obj") and before "endstream" are white space however many there are: headers
// written so are read through the cross-reference table and found by the scan alike.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/document/object_header_scan.h"
#include "core/document/white_space_runs.h"
#include "document/document_test_util.h"
#include "document/written_objects.h"

namespace kordune {
namespace {

using testing::open_doc;
using testing::page_content;
using testing::page_texts;
using testing::pages_showing;
using testing::stream_text;
using testing::write_objects;
using testing::span_of;
using namespace std::string_literals;

struct HeaderCase {
  const char* name;
  std::function<std::string(int)> header;
};

std::vector<HeaderCase> header_cases() {
  return {
      {"100 blanks", [](int n) { return fmt::format("{} 0{}obj\n", n, std::string(100, ' ')); }},
      {"10,000 blanks before each part",
       [](int n) {
         const std::string blanks(10000, ' ');
         return fmt::format("{}{}0{}obj\n", n, blanks, blanks);
       }},
      {"blanks of every kind", [](int n) { return std::to_string(n) + "\t\0\f\r\n0 \r\n\t obj\n"s; }},
      {"a comment", [](int n) { return fmt::format("{} 0 %c\nobj\n", n); }},
      {"comments between both parts",
       [](int n) { return fmt::format("{} %a\r\n0 %b\n%c\robj\n", n); }},
      {"comments right after the numbers", [](int n) { return fmt::format("{}%a\n0%b\nobj\n", n); }},
      {"a long comment",
       [](int n) { return fmt::format("{} 0 %{}\nobj\n", n, std::string(5000, 'c')); }},
      {"leading zeros", [](int n) { return fmt::format("{}{} 00 obj\n", std::string(300, '0'), n); }},
  };
}

TEST(HeaderWhiteSpaceTest, Issue70PaddedAndCommentedHeadersAreRead) {
  for (const HeaderCase& c : header_cases()) {
    for (bool with_table : {true, false}) {
      auto doc = open_doc(write_objects(pages_showing({"Hello world"}), with_table, c.header));
      ASSERT_TRUE(doc) << c.name;
      EXPECT_EQ(doc->xref_data_unusable(), !with_table) << c.name;
      EXPECT_EQ(page_texts(*doc), std::vector<std::string>{page_content("Hello world")})
          << c.name << (with_table ? ", table" : ", scanned");
    }
  }
}

// Only the second page's content header is padded: its text is read too, not dropped.
TEST(HeaderWhiteSpaceTest, Issue70OnePaddedHeaderKeepsItsPage) {
  const auto header = [](int n) {
    return fmt::format("{} 0{}obj\n", n, std::string(n == 6 ? 100 : 1, ' '));
  };
  for (bool with_table : {true, false}) {
    auto doc = open_doc(write_objects(pages_showing({"page one", "page two"}), with_table, header));
    ASSERT_TRUE(doc);
    EXPECT_EQ(page_texts(*doc),
              (std::vector<std::string>{page_content("page one"), page_content("page two")}));
  }
}

// A /Length that lands on "endstream" after any blanks gives the data exactly, blanks at their
// end included. A comment there is data: the /Length stopped short, and the data run up to
// "endstream" (less its line end).
TEST(HeaderWhiteSpaceTest, Issue70WhiteSpaceBeforeEndstreamKeepsTheDeclaredLength) {
  const std::string data = "ab\0c  "s;
  struct Case {
    std::string gap;
    std::string read;  // the stream's data as read
  };
  const Case cases[] = {
      {"\n", data},
      {"\n" + std::string(300, ' ') + "\n", data},
      {"\r\n%note\n  %more\r", data + "\r\n%note\n  %more"},
      {"\n%" + std::string(2000, 'x') + "\n", data + "\n%" + std::string(2000, 'x')},
  };
  for (const Case& c : cases) {
    const testing::WrittenObjects objects = {
        {1, "<</Type/Catalog>>"},
        {5, fmt::format("<</Length {}>>stream\n{}{}endstream", data.size(), data, c.gap)},
        {6, "<</Length 4>>stream\nnext\nendstream"}};
    for (bool with_table : {true, false}) {
      auto doc = open_doc(write_objects(objects, with_table));
      ASSERT_TRUE(doc);
      EXPECT_EQ(stream_text(*doc, 5), c.read) << c.gap.size();
      EXPECT_EQ(stream_text(*doc, 6), "next") << c.gap.size();
    }
  }
}

TEST(HeaderWhiteSpaceTest, ReadObjectHeaderReadsNumbersAndWhiteSpace) {
  struct Case {
    std::string text;
    std::string read;  // "objid genno body" or the error's message
  };
  const Case cases[] = {
      {"1 0 obj", "1 0 7"},
      {"12 3 %x\nobj <<", "12 3 12"},
      {"7 0 obj % after\n  <<", "7 0 18"},
      {"-1 0 obj", "-1 0 8"},
      {std::string(40, '0') + "7 0 obj", "7 0 47"},
      {"9223372036854775807 0 obj", "9223372036854775807 0 25"},
      {"9223372036854775808 0 obj", "PDF syntax error: invalid number"},
      {"12345678901234567890123 0 obj", "PDF syntax error: invalid number"},
      {"1 0" + std::string(100, ' '), "PDF syntax error: expected 'obj' at offset 0, got \"\""},
      {"1 0 x", "PDF syntax error: expected 'obj' at offset 0, got \"x\""},
      {" 1 0 obj", "PDF syntax error: expected number"},
      {"1 %0 obj", "PDF syntax error: expected number"},
  };
  for (const Case& c : cases) {
    WhiteSpaceRuns white;
    auto header = read_object_header(span_of(c.text), 0, white);
    const std::string read = header ? fmt::format("{} {} {}", header->objid, header->genno,
                                                  header->body)
                                    : header.error().message();
    EXPECT_EQ(read, c.read) << c.text.substr(0, 30);
  }
}

TEST(HeaderWhiteSpaceTest, TheScanFindsHeadersThroughComments) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, std::size_t>> headers;  // "num gen", start
  };
  const Case cases[] = {
      {"1 0 %c\nobj", {{"1 0", 0}}},
      {"1%a\n0%b\r\nobj", {{"1 0", 0}}},
      {"x 12 %a\n%b\n0 %c\robj<<>>", {{"12 0", 2}}},
      // A "%" in a string before a header written plainly.
      {"(100%) 1 0\nobj", {{"1 0", 7}}},
      // A header a comment shows is no header.
      {"1 0 %2 0 obj\nobj", {{"1 0", 0}}},
      {"5 0 %c obj\nendobj 6 0 obj", {{"6 0", 18}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::size_t>> found;
    scan_object_headers(span_of(c.text), [&](const ObjectHeaderMatch& m) {
      found.emplace_back(std::string(m.number) + " " + std::string(m.generation), m.start);
    });
    EXPECT_EQ(found, c.headers) << c.text;
    // Every header the scan finds reads the same from its start.
    for (const auto& [numbers, start] : found) {
      WhiteSpaceRuns white;
      auto header = read_object_header(span_of(c.text), start, white);
      ASSERT_TRUE(header) << c.text;
      EXPECT_EQ(fmt::format("{} {}", header->objid, header->genno), numbers) << c.text;
    }
  }
}

}  // namespace
}  // namespace kordune
