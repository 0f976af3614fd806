// The rule that ends a stream whose /Length does not land, one case a rule of it, read both ways:
// by the whole-file scan (which headers it takes) and at the object's offset (what the stream's
// data are). Then the pieces a held file's end is found with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/document/object_header_scan.h"
#include "core/document/stream_data.h"
#include "core/document/stream_end_rule.h"
#include "core/document/white_space_runs.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::scanned_objects;
using testing::span_of;

// The data of the stream object that starts the file, read at its offset, its bytes ending
// where `end_marker` starts.
std::string data_at_offset(const std::string& file, const std::string& end_marker,
                           std::optional<std::size_t> length) {
  const std::size_t start = file.find("stream\n") + 7;
  const std::size_t end = file.find(end_marker);
  WhiteSpaceRuns white;
  return file.substr(start, stream_data_size(span_of(file), start, end, length, white));
}

TEST(StreamEndRuleTest, EachRuleInTurn) {
  struct Case {
    const char* rule;
    std::string file;
    std::vector<std::uint32_t> objects;  // the headers the scan takes
    std::string data;                     // stream 1's data, read at its offset up to "2 0 obj"
  };
  const Case cases[] = {
      {"1: endstream, endobj, a header on the same line",
       "1 0 obj <</Length 99>>stream\nab\nendstream\nendobj 2 0 obj 2 endobj\n", {1, 2}, "ab"},
      {"1: endstream, then a header straight away",
       "1 0 obj <</Length 99>>stream\nab\nendstream 2 0 obj 2 endobj\n", {1, 2}, "ab"},
      {"1: endstream endobj shown on a line of the data goes on with the data",
       "1 0 obj <</Length 1>>stream\nab\nendstream endobj\ncd\nendstream\nendobj\n"
       "2 0 obj 2 endobj\n",
       {1, 2}, "ab\nendstream endobj\ncd"},
      {"2: endstream lost before the stream's own endobj",
       "1 0 obj <</Length 99>>stream\nab\nendobj\n2 0 obj 2 endobj\n", {1, 2}, "ab"},
      {"2: what is left of endstream before its own endobj",
       "1 0 obj <</Length 1>>stream\nab\nendstrea\nendobj\n2 0 obj 2 endobj\n", {1, 2}, "ab"},
      {"3: endstream ends its line, endobj damaged",
       "1 0 obj <</Length 1>>stream\nab\nendstream\nendob\n2 0 obj 2 endobj\n", {1, 2}, "ab"},
      {"3: endstream ends its line, end glued to the next header",
       "1 0 obj <</Length 9>>stream\nab\nendstream\nend2 0 obj 2 endobj\n", {1, 2}, "ab"},
      {"4: both keywords lost, the next object after one word on its line",
       "1 0 obj <</Length 99>>stream\nab\n8ndobj 2 0 obj 2 endobj\n3 0 obj 3 endobj\n",
       {1, 2, 3}, "ab\n8ndobj "},
      {"6: only an endstream glued to a delimiter",
       "1 0 obj <</Length 1>>stream\nab\nendstream) 2 0 obj 2", {1, 2}, "ab"},
      {"a comment's endstream is no keyword",
       "1 0 obj <</Length 1>>stream\nab % endstream endobj\ncd\nendstream\nendobj\n"
       "2 0 obj 2 endobj\n",
       {1, 2}, "ab % endstream endobj\ncd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scanned_objects(c.file), c.objects) << c.rule;
    const std::size_t length_at = c.file.find("/Length ") + 8;
    const std::size_t length = std::stoul(c.file.substr(length_at));
    EXPECT_EQ(data_at_offset(c.file, "2 0 obj", length), c.data) << c.rule;
  }
}

TEST(StreamEndRuleTest, ARegionStopsWhereTheNextStreamOpens) {
  // Stream 1 lost both keywords; stream 2's "endstream" is its own, and object 2 is read.
  EXPECT_EQ(scanned_objects("1 0 obj <</Length 9>>stream\nab\n"
                            "2 0 obj <</Length 2>>stream\ncd\nendstream\nendobj\n"
                            "3 0 obj 3 endobj\n"),
            (std::vector<std::uint32_t>{1, 2, 3}));
  // A stream header shown in the data, not at a line start: the walk goes on past its opener.
  EXPECT_EQ(scanned_objects("1 0 obj <</Length 1>>stream\nab 4 0 obj<<>>stream cd\nendstream\n"
                            "endobj\n2 0 obj 2 endobj\n"),
            (std::vector<std::uint32_t>{1, 2}));
}

TEST(StreamEndRuleTest, HeadersInACommentAreNone) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::uint32_t> objects;
  };
  const Case cases[] = {
      {"a comment line", "1 0 obj 1 endobj\n% 5 0 obj << >> endobj\n2 0 obj 2 endobj\n", {1, 2}},
      {"after an object on its line", "1 0 obj 1 endobj % 5 0 obj\n2 0 obj 2 endobj\n", {1, 2}},
      {"a percent sign in a string", "1 0 obj (100%) endobj 5 0 obj 5 endobj\n", {1, 5}},
      {"after headers on its line", "1 0 obj 1 endobj 2 0 obj (x) endobj % 5 0 obj\n", {1, 2}},
      {"after a string with one on its line",
       "1 0 obj (50%) endobj 2 0 obj (a\\)) endobj % 5 0 obj\n3 0 obj 3 endobj\n", {1, 2, 3}},
      {"glued to %%EOF: its line end lost", "1 0 obj 1 endobj\n%%EOF5 0 obj 5 endobj\n", {1, 5}},
      {"glued to what is left of %%EOF", "1 0 obj 1 endobj\n%%5 0 obj 5 endobj\n", {1, 5}},
  };
  for (const Case& c : cases) EXPECT_EQ(scanned_objects(c.file), c.objects) << c.name;
}

TEST(StreamEndRuleTest, HeldFiles) {
  const std::string guest =
      "%PDF-1.4\n1 0 obj <</Type/Catalog>> endobj\n"
      "4 0 obj <</Length 3>>stream\nxyz\nendstream\nendobj\n"
      "xref\n0 1\n0000000000 65535 f \ntrailer <</Root 1 0 R>>\nstartxref\n9\n";
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::uint32_t> objects;
  };
  const Case cases[] = {
      {"its /Length on its own header",
       "10 0 obj <</Length 9>>stream\n" + guest + "%%EOF\nendstream\nendobj\n11 0 obj 11 endobj\n",
       {10, 11}},
      {"its endstream misspelt",
       "10 0 obj <</Length 9>>stream\n" + guest + "%%EOF\nendstrea \nendobj\n11 0 obj 11 endobj\n",
       {10, 11}},
      {"its %%EOF lost",
       "10 0 obj <</Length 9>>stream\n" + guest + "endstream\nendobj\n11 0 obj 11 endobj\n",
       {10, 11}},
      {"junk in its tail",
       "10 0 obj <</Length 9>>stream\n" + guest +
           "(x)%%EOF\nendstream\nendobj\n11 0 obj 11 endobj\n",
       {10, 11}},
      {"another held in it",
       "10 0 obj <</Length 9>>stream\n%PDF-1.4\n1 0 obj 1 endobj\n"
       "20 0 obj <</Length 9>>stream\n" + guest + "%%EOF\nendstream\nendobj\n"
       "trailer <<>>\nstartxref\n9\n%%EOF\nendstream\nendobj\n11 0 obj 11 endobj\n",
       {10, 11}},
      {"an update after its first end",
       "10 0 obj <</Length 9>>stream\n" + guest + "%%EOF\n5 0 obj 5 endobj\ntrailer <<>>\n"
       "startxref\n9\n%%EOF\nendstream\nendobj\n11 0 obj 11 endobj\n",
       {10, 11}},
      {"a word a damage put before its header",
       "10 0 obj <</Length 9>>stream\nobjective\n" + guest +
           "%%EOF\nendstream\nendobj\n11 0 obj 11 endobj\n",
       {10, 11}},
      // Data that show "%PDF-" first but hold no object: a content stream.
      {"a PDF header shown first in content",
       "10 0 obj <</Length 9>>stream\n%PDF-1.7\nBT ET\nendstream\nendobj\n11 0 obj 11 endobj\n"
       "12 0 obj <</Length 3>>stream\n%PDF-x\nendstream\nendobj\n13 0 obj 13 endobj\n"
       "trailer <<>>\nstartxref\n0\n%%EOF\nendstream\n",
       {10, 11, 12, 13}},
      // Its header damaged: the dictionary says it holds a PDF.
      {"a dictionary that names a PDF",
       "10 0 obj <</Subtype/application#2Fpdf/Length 9>>stream\n%P2F-1.4\n"
       "1 0 obj 1 endobj\ntrailer <<>>\nstartxref\n9\n\nendstream\nendobj\n11 0 obj 11 endobj\n",
       {10, 11}},
  };
  for (const Case& c : cases) EXPECT_EQ(scanned_objects(c.file), c.objects) << c.name;
}

TEST(StreamEndRuleTest, HeldFileTails) {
  struct Case {
    const char* tail;
    bool closes;
  };
  // Each after a trailer's ">>", where a file puts its tail, but the last.
  const Case cases[] = {
      {"startxref\n9\n%%EOF\nendstream", true},
      {"startxref\n9\n%%EOF endobj", true},
      {"startxref\n9\n%%EOF\nendstrea ", true},
      {"startxref\n9\n%%\nendstream", true},
      {"startxref\n9\nendstream", true},
      {"startxref\n9\n%%EOF\n5 0 obj", false},   // an update follows
      {"startxref 0\nendstream", false},         // shown in data: the value is not on its own line
      {"startxref\n\n(c) Tj\n9\n%%EOF\nendstream", true},
      {"startxref\n9\nendobj", true},  // the stream's own "endobj": it lost its "endstream"
      {"startxref\n(c)\n9 endobj\n%%EOF\nendstream", false},  // its object ended before
  };
  for (const Case& c : cases) {
    const std::string tail = std::string(">>\n") + c.tail;
    EXPECT_EQ(held_file_closing(span_of(tail), 3, tail.size()).has_value(), c.closes) << c.tail;
  }
  // Shown in a page's text, after other words, a tail is none.
  const std::string shown = "BT (x) Tj ET\nstartxref\n9\n%%EOF\nendstream";
  EXPECT_FALSE(held_file_closing(span_of(shown), shown.find("startxref"), shown.size()));
}

TEST(StreamEndRuleTest, CommentsAndBinaryData) {
  const std::string text =
      "% endstream\nab endstream\n\x95%Y:endstream\n (a) %c endstream\n(%%EOF endstream) Tj";
  std::vector<std::size_t> at;
  for (std::size_t p = text.find("endstream"); p != std::string::npos;
       p = text.find("endstream", p + 1)) {
    at.push_back(p);
  }
  // A comment starts after a blank, a delimiter or a line end (a string that shows "%" reads as
  // one); binary data hold any "%".
  EXPECT_EQ(outside_comments(span_of(text), 0, at), (std::vector<std::size_t>{at[1], at[2]}));
}

}  // namespace
}  // namespace kordune

namespace kordune {
namespace {

// Where "endobj" stands in `text`, each time.
std::vector<std::size_t> endobjs_in(const std::string& text) {
  std::vector<std::size_t> at;
  for (std::size_t p = text.find("endobj"); p != std::string::npos; p = text.find("endobj", p + 1)) {
    at.push_back(p);
  }
  return at;
}

TEST(StreamEndRuleTest, KeywordsInStrings) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::size_t> kept;  // indexes of the "endobj" that stand outside strings
  };
  const Case cases[] = {
      {"in a string, then outside", "BT (a endobj b) Tj ET\nendobj", {1}},
      {"escaped parentheses", "(a \\) endobj \\( b) endobj", {1}},
      {"nested", "((a) endobj) endobj", {1}},
      {"a closed string before it", "(a) endobj", {0}},
      {"binary bytes on the line hold no string", "(\x95 endobj", {0}},
      {"a string a line end split, closed on the next line", "0 -40 Td (\n endobj 5 0 obj << >>) Tj\nendobj", {1}},
      {"a string left open: the next line is its own", "BT (cut\nendobj", {0}},
      {"a split string goes on one line only", "(a\nb\n endobj) Tj\nendobj", {0, 1}},
  };
  for (const Case& c : cases) {
    const std::vector<std::size_t> all = endobjs_in(c.text);
    std::vector<std::size_t> kept;
    for (std::size_t k : c.kept) kept.push_back(all[k]);
    EXPECT_EQ(outside_strings(span_of(c.text), 0, all), kept) << c.name;
  }
}

}  // namespace
}  // namespace kordune
