// A stream never swallows the objects after it. A stream ends at its own "endstream": the one
// its /Length lands on, else the one the rule of core/document/stream_end_rule.h finds before
// the next stream opens, whatever headers its data show. A stream whose "endstream" is lost, cut
// or misspelt ends at its own "endobj", or where the next object begins, whatever its /Length,
// and the objects after it are read.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/document/object_header_scan.h"
#include "document/document_test_util.h"
#include "document/written_objects.h"

namespace kordune {
namespace {

using testing::open_doc;
using testing::page_content;
using testing::page_texts;
using testing::pages_showing;
using testing::write_objects;
using testing::WrittenObjects;
using testing::scanned_objects;
using testing::span_of;

TEST(StreamEndTest, Issue70AStreamThatLostItsEndstreamEndsWhereTheNextObjectBegins) {
  const std::string first = page_content("first page words");
  struct Case {
    const char* name;
    std::string body;        // page one's content stream, object 4
    std::string page_one;    // what its data start with
  };
  const Case cases[] = {
      {"misspelt, right length",
       fmt::format("<</Length {}>>stream\n{}\nendstrem", first.size(), first), first},
      {"misspelt, length too long", fmt::format("<</Length 999>>stream\n{}\nendstrea ", first),
       first},
      // A length that fits is all that tells where the data end.
      {"misspelt, length too short", fmt::format("<</Length 9>>stream\n{}\nendstrea ", first),
       first.substr(0, 9)},
      {"lost, no length", fmt::format("<<>>stream\n{}", first), first},
      {"lost, dangling length", fmt::format("<</Length 99 0 R>>stream\n{}", first), first},
      {"lost, length in a later object", fmt::format("<</Length 40 0 R>>stream\n{}", first),
       first},
  };
  for (const Case& c : cases) {
    WrittenObjects objects =
        pages_showing({"first page words", "second page words", "third page words"});
    objects[3].second = c.body;
    objects.emplace_back(40, std::to_string(first.size()));
    const std::string file = write_objects(objects, false);
    EXPECT_EQ(scanned_objects(file), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 40}))
        << c.name;
    auto doc = open_doc(file);
    ASSERT_TRUE(doc) << c.name;
    const std::vector<std::string> texts = page_texts(*doc);
    ASSERT_EQ(texts.size(), 3u) << c.name;
    // Page one's data end where its object ends: what the damage left of the keyword may stay.
    EXPECT_EQ(texts[0].substr(0, c.page_one.size()), c.page_one) << c.name;
    EXPECT_EQ(texts[1], page_content("second page words")) << c.name;
    EXPECT_EQ(texts[2], page_content("third page words")) << c.name;
  }
}

// A metadata stream with a wrong /Length and neither "endstream" nor "endobj", before the page.
TEST(StreamEndTest, Issue70AStreamWithoutItsEndHidesNoPage) {
  WrittenObjects objects = pages_showing({"Hello world"});
  objects.insert(objects.begin() + 2, {9, "<</Type/Metadata/Length 99>>stream\n<x:xmpmeta/>"});
  std::string file = write_objects(objects, false);
  file.replace(file.find("<x:xmpmeta/>\nendobj"), 19, "<x:xmpmeta/>\n");
  auto doc = open_doc(file);
  ASSERT_TRUE(doc);
  EXPECT_EQ(page_texts(*doc), std::vector<std::string>{page_content("Hello world")});
}

// Every third "endstream" misspelt in a scanned file: every page keeps its own text.
TEST(StreamEndTest, Issue70EveryThirdEndstreamMisspelt) {
  std::vector<std::string> words;
  for (int i = 0; i < 12; ++i) words.push_back(fmt::format("words of page {}", i));
  std::string file = write_objects(pages_showing(words), false);
  int seen = 0;
  for (std::size_t at = file.find("endstream"); at != std::string::npos;
       at = file.find("endstream", at + 9)) {
    if (seen++ % 3 == 0) file.replace(at, 9, "endstrea ");
  }
  auto doc = open_doc(file);
  ASSERT_TRUE(doc);
  const std::vector<std::string> texts = page_texts(*doc);
  ASSERT_EQ(texts.size(), words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(texts[i].substr(0, page_content(words[i]).size()), page_content(words[i])) << i;
  }
}

// A stream that ends in its own "endstream" keeps what its data show, headers included, whatever
// its /Length says.
TEST(StreamEndTest, AStreamEndingInItsOwnEndstreamKeepsTheHeadersItsDataShow) {
  const std::string shown = page_content("see 1 0 obj <</Type/Catalog/Pages 9 0 R>> endobj here");
  for (const char* length : {"9999", "7", "", "/Length 99 0 R"}) {
    WrittenObjects objects = pages_showing({"x"});
    const std::string entry = std::string(length).starts_with("/") || std::string(length).empty()
                                  ? std::string(length)
                                  : fmt::format("/Length {}", length);
    objects[3].second = fmt::format("<<{}>>stream\n{}\nendstream", entry, shown);
    const std::string file = write_objects(objects, false);
    EXPECT_EQ(scanned_objects(file), (std::vector<std::uint32_t>{1, 2, 3, 4})) << length;
    auto doc = open_doc(file);
    ASSERT_TRUE(doc) << length;
    EXPECT_EQ(page_texts(*doc), std::vector<std::string>{shown}) << length;
  }
}

TEST(StreamEndTest, StreamsPairWithTheirOwnEndstream) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::uint32_t> objects;  // the headers the scan takes, in file order
  };
  // A file held in a stream's data: objects of its own, a stream among them.
  const std::string attached =
      "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
      "4 0 obj <</Length 3>>stream\nxyz\nendstream\nendobj\n"
      "5 0 obj <</Length 99>>stream\nuvw\nendstream\nendobj\ntrailer <</Root 1 0 R>>\n";
  const Case cases[] = {
      // It lost its "%%EOF": it ends at the first "endstream" or "endobj" after its trailer, and
      // its objects are data, none of them the document's.
      {"a file in the data, wrong length",
       fmt::format("10 0 obj <</Length 5>>stream\n{}\nendstream\nendobj\n11 0 obj 11 endobj\n",
                   attached),
       {10, 11}},
      {"a file in the data, no length",
       fmt::format("10 0 obj <<>>stream\n{}\nendstream\nendobj\n11 0 obj 11 endobj\n", attached),
       {10, 11}},
      {"a file in the data, wrong length, numbers of the file's own objects",
       fmt::format("1 0 obj 1 endobj\n4 0 obj 4 endobj\n5 0 obj 5 endobj\n"
                   "10 0 obj <</Length 5>>stream\n{}\nendstream\nendobj\n11 0 obj 11 endobj\n",
                   attached),
       {1, 4, 5, 10, 11}},
      {"a file in the data, endstream lost",
       fmt::format("10 0 obj <<>>stream\n{}\nendobj\n11 0 obj 11 endobj\n", attached),
       {10, 11}},
      // The word in another stream's data (its /Length lands on its own "endstream") is data:
      // the stream before still has no "endstream" of its own.
      {"the word endstream in a later stream's data",
       "1 0 obj <<>>stream\nabc\nendobj\n"
       "2 0 obj <</Length 26>>stream\n(endstream) Tj (endstream)\nendstream\nendobj\n"
       "3 0 obj 3 endobj\n",
       {1, 2, 3}},
      {"the word endstream in a later object's string",
       "1 0 obj <<>>stream\nabc\nendobj\n2 0 obj <</Title (endstream)>> endobj\n3 0 obj 3 endobj\n",
       {1, 2, 3}},
      {"two streams lost in a row",
       "1 0 obj <<>>stream\nabc\nendobj\n2 0 obj <<>>stream\ndef\nendobj\n"
       "3 0 obj <</Length 3>>stream\nghi\nendstream\nendobj\n4 0 obj 4 endobj\n",
       {1, 2, 3, 4}},
      // A stream is still open (its "endstream" lost) when a keyword in the wrong place comes.
      {"the word endstream after a blank in a later object's string",
       "1 0 obj <<>>stream\nabc\nendobj\n2 0 obj <</Title (the endstream keyword)>> endobj\n"
       "3 0 obj 3 endobj\n",
       {1, 2, 3}},
      {"the word endstream in a comment after a later object",
       "1 0 obj <<>>stream\nabc\nendobj\n2 0 obj <</A 1>> % endstream\nendobj\n3 0 obj 3 endobj\n",
       {1, 2, 3}},
      {"the word endstream in a number's comment",
       "1 0 obj <<>>stream\nabc\nendobj\n2 0 obj 12 %endstream\nendobj\n3 0 obj 3 endobj\n",
       {1, 2, 3}},
      {"the word endstream in a comment after a later stream",
       "1 0 obj <<>>stream\nabc\nendobj\n2 0 obj <</Length 3>>stream\nxyz\nendstream\nendobj\n"
       "% endstream here\n3 0 obj 3 endobj\n",
       {1, 2, 3}},
      {"a later stream whose dictionary lost its <<",
       "1 0 obj <<>>stream\nabc\nendobj\n2 0 obj /Length 3>>stream\nxyz\nendstream\nendobj\n"
       "3 0 obj 3 endobj\n",
       {1, 2, 3}},
      {"a later stream whose keyword begins a line after a broken dictionary",
       "1 0 obj <<>>stream\nabc\nendobj\n2 0 obj <</Length 3 /F [1>>\nstream\nxyz\nendstream\n"
       "endobj\n3 0 obj 3 endobj\n",
       {1, 2, 3}},
      {"a later stream with a comment before its keyword",
       "1 0 obj <<>>stream\nabc\nendobj\n2 0 obj <</Length 99>>\n% c\nstream\nxyz\nendstream\n"
       "endobj\n3 0 obj 3 endobj\n",
       {1, 2, 3}},
      // "endstream" right after the data (no line end) ends the stream whose data it follows.
      {"endstream glued to the data",
       "1 0 obj <</Length 2>>stream\nabcendstream\nendobj\n2 0 obj <</T (a endstream)>> endobj\n"
       "3 0 obj 3 endobj\n",
       {1, 2, 3}},
      // Data that show a header of a stream: its "stream" opens nothing of its own, and the
      // "endstream" after it is the outer stream's.
      {"a stream header in the data",
       "1 0 obj <</Length 1>>stream\nab 4 0 obj<<>>stream cd\nendstream\nendobj\n"
       "2 0 obj 2 endobj\n",
       {1, 2}},
      {"stream headers in the data, one in another",
       "1 0 obj <<>>stream\nab 4 0 obj<<>>stream\n 5 0 obj <</Length 99>>stream\nx\nendstream\n"
       "endobj\n2 0 obj 2 endobj\n",
       {1, 2}},
      {"blanks and comments before endstream",
       fmt::format("1 0 obj <</Length 18>>stream\nx 5 0 obj (shown) \n{}%c\n  endstream\nendobj\n"
                   "2 0 obj 2 endobj\n",
                   std::string(500, ' ')),
       {1, 2}},
      {"blanks and comments before endstream, a whole object on its own line",
       fmt::format("1 0 obj <</Length 16>>stream\n5 0 obj (shown) \n{}%c\n  endstream\nendobj\n"
                   "2 0 obj 2 endobj\n",
                   std::string(500, ' ')),
       {1, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scanned_objects(c.file), c.objects) << c.name;
  }
}

// A stream whose "endstream" is lost (spelt in capitals) but whose "endobj" is in place ends at
// that "endobj": a later stream's stray "endstream", glued to its data or on a line of its own,
// ends only that later stream, and every page keeps its text.
TEST(StreamEndTest, AStreamThatKeptItsEndobjEndsThere) {
  for (const bool own_line : {false, true}) {
    std::vector<std::string> words;
    for (int i = 0; i < 6; ++i) words.push_back(fmt::format("Leaf {}", i));
    WrittenObjects objects = pages_showing(words);
    const std::string first = page_content(words[0]);
    objects[3].second = fmt::format("<</Length {}>>stream\n{}\nENDSTREAM", first.size(), first);
    const std::string data =
        page_content(words[5]) + " q" + (own_line ? "\nendstream\n" : "Qendstream") + "% the rest";
    objects.back().second =
        fmt::format("<</Length {}>>\nstream\n{}\nendstream", data.size() + 5, data);
    const std::string file = write_objects(objects, false);
    EXPECT_EQ(scanned_objects(file).size(), 14u) << own_line;
    auto doc = open_doc(file);
    ASSERT_TRUE(doc) << own_line;
    const std::vector<std::string> texts = page_texts(*doc);
    ASSERT_EQ(texts.size(), words.size()) << own_line;
    for (std::size_t i = 0; i < words.size(); ++i) {
      EXPECT_EQ(texts[i].substr(0, page_content(words[i]).size()), page_content(words[i]))
          << own_line << " page " << i;
    }
  }
}

// Data that show "endobj" before the stream's own "endstream" (its /Length wrong or missing)
// are the stream's: only a stream without an "endstream" of its own ends at "endobj".
TEST(StreamEndTest, DataShowingEndobjRunToTheirEndstream) {
  const std::string shown = "BT (endobj) Tj ET\nBT (see\nendobj\nhere) Tj ET";
  for (const char* length : {"/Length 99", "/Length 5", ""}) {
    const std::string file = fmt::format(
        "%PDF-1.4\n1 0 obj <<{}>>stream\n{}\nendstream\nendobj\n2 0 obj 2 endobj\n"
        "trailer <</Root 2 0 R>>\n",
        length, shown);
    EXPECT_EQ(scanned_objects(file), (std::vector<std::uint32_t>{1, 2})) << length;
    // What follows the word is still the stream's data to the scan.
    EXPECT_TRUE(ObjectHeaderScan(span_of(file)).in_stream_data(file.find("here)"))) << length;
    auto doc = open_doc(file);
    ASSERT_TRUE(doc) << length;
    EXPECT_EQ(testing::stream_text(*doc, 1), shown) << length;
  }
}

// "stream", "endstream", "obj" and "endobj" followed by a byte that goes on a token are words of
// their own, not keywords: they open, end and name nothing.
TEST(StreamEndTest, KeywordsAreWholeTokens) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::uint32_t> objects;  // the headers the scan takes, in file order
  };
  const Case cases[] = {
      {"a line that starts with streamlined",
       "1 0 obj <</T (notes)>>\nstreamlined edition\n"
       "2 0 obj <</Length 9>>\nstream\nabc\nendstream\nendobj\n3 0 obj 3 endobj\n",
       {1, 2, 3}},
      {"a broken dictionary and streams",
       "1 0 obj <</T } >>\nstreams of data\n"
       "2 0 obj <</Length 9>>\nstream\nabc\nendstream\nendobj\n3 0 obj 3 endobj\n",
       {1, 2, 3}},
      {"objective is no header", "1 0 obj (a) endobj\n2 0 objective\n3 0 obj 3 endobj\n", {1, 3}},
      {"obj. is no header", "1 0 obj (a) endobj\n2 0 obj.5\n3 0 obj 3 endobj\n", {1, 3}},
      // Stream 1 lost both keywords: the next whole object, a stream, ends it.
      {"endstreams ends no stream",
       "1 0 obj <<>>stream\nab endstreams cd\n2 0 obj <</Length 9>>\nstream\nabc\nendstream\nendobj\n"
       "3 0 obj 3 endobj\n",
       {1, 2, 3}},
      {"endobjective is no stream's endobj",
       "1 0 obj <<>>stream\nab endobjective\nendstream\nendobj\n2 0 obj 2 endobj\n",
       {1, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scanned_objects(c.file), c.objects) << c.name;
  }
  // The data of a stream after "endobjective" run to its own "endstream".
  auto doc = open_doc(cases[5].file);
  ASSERT_TRUE(doc);
  EXPECT_EQ(testing::stream_text(*doc, 1), "ab endobjective");
}

// Debian's mkpatter.pdf with one "endstream" spelt in capitals and a stray one in an object
// stream's data further on: every page is still found.
TEST(StreamEndTest, AnEditedRealDocumentKeepsItsPages) {
  const char* path = "/usr/share/doc/texlive-doc/plain/mkpattern/mkpatter.pdf";
  std::ifstream in(path, std::ios::binary);
  if (!in) GTEST_SKIP() << path << " is not installed (texlive-plain-generic)";
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto original = open_doc(file);
  ASSERT_TRUE(original);
  const std::size_t pages = page_texts(*original).size();
  ASSERT_GT(pages, 1u);
  // The tenth "endstream" in capitals, and a stray one late in the data of the object stream,
  // which moves the cross-reference stream away from where startxref points: the file is
  // scanned.
  std::vector<std::size_t> keywords;
  for (std::size_t at = file.find("endstream"); at != std::string::npos;
       at = file.find("endstream", at + 1)) {
    keywords.push_back(at);
  }
  ASSERT_GT(keywords.size(), 10u);
  const std::size_t objstm = file.rfind("/ObjStm");
  ASSERT_NE(objstm, std::string::npos);
  const std::size_t objstm_end = file.find("endstream", objstm);
  ASSERT_GT(objstm_end, keywords[9] + 400);
  file.insert(objstm_end - 400, "endstream");
  file.replace(keywords[9], 9, "ENDSTREAM");
  auto doc = open_doc(file);
  ASSERT_TRUE(doc);
  const std::vector<std::string> texts = page_texts(*doc);
  EXPECT_EQ(texts.size(), pages);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "error"), 0);
}

}  // namespace
}  // namespace kordune
