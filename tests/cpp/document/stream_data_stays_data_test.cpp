// What a stream's data show never decides a file's structure: a header, "endobj", "endstream" or
// a whole file written in the data of a stream whose /Length is wrong neither cuts that stream
// nor replaces an object outside it nor adds a page.
#include <fmt/format.h>
#include <gtest/gtest.h>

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
using testing::span_of;
using testing::write_objects;
using testing::WrittenObjects;

const std::string kTail = page_content("tail words here");

// Three pages; the first one's content (the last one's: the file's last object, when `last`) is
// `data` under a /Length `delta` bytes off.
std::string page_holding(const std::string& data, int delta, bool with_table, bool last = false) {
  WrittenObjects objects = pages_showing({"first", "second", "third"});
  objects[last ? 7 : 3].second = fmt::format("<</Length {}>>\nstream\n{}\nendstream",
                                             static_cast<int>(data.size()) + delta, data);
  return write_objects(objects, with_table);
}

// `file` with `line` put into it after `anchor`, as a hand edit leaves it: the /Length and every
// offset after the line are stale.
std::string with_line_added(std::string file, const std::string& anchor, const std::string& line) {
  file.insert(file.find(anchor) + anchor.size(), "\n" + line);
  return file;
}

TEST(StreamDataStaysDataTest, WhatTheDataShowEndsNoStream) {
  struct Case {
    const char* name;
    std::string middle;  // written between the page's words and its tail
    int delta;           // the /Length's error
    bool with_table;
  };
  const Case cases[] = {
      {"a header in a string, no table", "BT (c\n99 0 obj\n) Tj ET", -9, false},
      {"a header in a string, the page's own number", "BT (c\n4 0 obj\n) Tj ET", -9, false},
      {"a header in a comment", "% 3 0 obj\nBT (c) Tj ET", 7, false},
      {"a whole object on a line of its own", "99 0 obj << >> endobj", -5, false},
      {"endstream and endobj in a string, table", "BT (endstream endobj) Tj ET", -10, true},
      {"endstream and endobj in a string, no table", "BT (endstream endobj) Tj ET", -10, false},
      {"endobj in a comment before a header line", "% endobj\n99 0 obj << >> endobj", 3, false},
      {"endobj in a string before a header line", "BT (endobj) Tj ET\n99 0 obj << >> endobj", 3,
       false},
      {"endstream in a comment before a header line", "% endstream\n99 0 obj << >> endobj", 3,
       false},
  };
  for (const Case& c : cases) {
    for (bool last : {false, true}) {
      const std::string data =
          page_content(last ? "third" : "first") + "\n" + c.middle + "\n" + kTail;
      auto doc = open_doc(page_holding(data, c.delta, c.with_table, last));
      ASSERT_TRUE(doc) << c.name;
      EXPECT_EQ(page_texts(*doc),
                (std::vector<std::string>{last ? page_content("first") : data,
                                          page_content("second"),
                                          last ? data : page_content("third")}))
          << c.name << (last ? ", the file's last object" : "");
    }
  }
}

TEST(StreamDataStaysDataTest, ALineAddedToTheDataAfterWritingEndsNoStream) {
  for (const char* line : {"99 0 obj << >> endobj", "4 0 obj << >> endobj", "% endobj",
                           "(endstream) Tj", "endstream endobj 99 0 obj"}) {
    const std::string data = page_content("first") + "\n" + kTail;
    for (bool with_table : {true, false}) {
      const std::string file =
          with_line_added(page_holding(data, 0, with_table), page_content("first"), line);
      auto doc = open_doc(file);
      ASSERT_TRUE(doc) << line;
      EXPECT_EQ(page_texts(*doc),
                (std::vector<std::string>{page_content("first") + "\n" + line + "\n" + kTail,
                                          page_content("second"), page_content("third")}))
          << line << (with_table ? ", table" : ", no table");
    }
  }
}

TEST(StreamDataStaysDataTest, StreamGluedToItsDataAfterADictionaryOpensIt) {
  for (bool with_table : {true, false}) {
    WrittenObjects objects = pages_showing({"first", "second"});
    for (std::size_t k : {3u, 5u}) {
      const std::string data = page_content(k == 3 ? "first" : "second");
      objects[k].second = fmt::format("<</Length {}>> % a comment\nstream{}\nendstream",
                                      data.size(), data);
    }
    auto doc = open_doc(write_objects(objects, with_table));
    ASSERT_TRUE(doc);
    EXPECT_EQ(page_texts(*doc),
              (std::vector<std::string>{page_content("first"), page_content("second")}))
        << with_table;
  }
}

// A one-page PDF of its own: catalog 1, pages 2, a page 3 drawing `words` with content 4, and
// an object 30 the host lacks.
std::string guest_file(const std::string& words) {
  WrittenObjects objects = pages_showing({words});
  objects.emplace_back(30, "<</Producer (guest)>>");
  std::string file = write_objects(objects, true);
  return file;
}

TEST(StreamDataStaysDataTest, AFileHeldInAStreamIsData) {
  const std::string guest = guest_file("guest words");
  struct Case {
    const char* name;
    std::string length;
    const char* end;  // what follows the data
    bool page_tree;   // whether the host keeps its page tree
  };
  const Case cases[] = {
      {"right length", std::to_string(guest.size()), "\nendstream", true},
      {"wrong length", "100", "\nendstream", true},
      {"no length", "", "\nendstream", true},
      {"right length, endstream glued to endobj", std::to_string(guest.size()), "\nendstreamendobj",
       true},
      {"wrong length, endstream glued to endobj", "100", "\nendstreamendobj", true},
      {"wrong length, the host lost its page tree", "100", "\nendstream", false},
  };
  for (const Case& c : cases) {
    WrittenObjects objects = pages_showing({"host words"});
    if (!c.page_tree) objects.erase(objects.begin() + 1);
    const std::string length = c.length.empty() ? "" : "/Length " + c.length;
    objects.emplace_back(20, fmt::format("<</Type/EmbeddedFile{}>>\nstream\n{}{}", length, guest,
                                         c.end));
    std::string file = write_objects(objects, false);
    // "endstreamendobj" ends the object already.
    if (std::string(c.end).ends_with("endobj")) {
      file.erase(file.find("endstreamendobj") + 15, 7);
    }
    const ObjectHeaderScan scan(span_of(file));
    EXPECT_EQ(scan.find(30), nullptr) << c.name;
    for (const ObjectHeader& header : scan.headers()) {
      EXPECT_LT(header.start, file.find("%PDF-", 1)) << c.name << ": object " << header.objid;
    }
    auto doc = open_doc(file);
    ASSERT_TRUE(doc) << c.name;
    EXPECT_EQ(page_texts(*doc), std::vector<std::string>{page_content("host words")}) << c.name;
    if (c.length == std::to_string(guest.size())) {
      EXPECT_EQ(testing::stream_text(*doc, 20), guest) << c.name;
    }
  }
}

// An object written whole on lines of its own in the data of a stream whose /Length is wrong is
// that stream's data, and still the object a lookup of a number defined nowhere else finds.
TEST(StreamDataStaysDataTest, ObjectsWholeInDataStayFindable) {
  const std::string shown = "7 0 obj (in the data) endobj";
  for (const char* after : {"", "7 0 obj (outside) endobj\n"}) {
    const std::string file = fmt::format(
        "%PDF-1.4\n1 0 obj <</Length 5>>\nstream\n{}\nendstream\nendobj\n{}2 0 obj 2 endobj\n",
        shown, after);
    const ObjectHeaderScan scan(span_of(file));
    std::vector<std::uint32_t> headers;
    for (const ObjectHeader& header : scan.headers()) headers.push_back(header.objid);
    const bool outside = *after != '\0';
    EXPECT_EQ(headers, outside ? (std::vector<std::uint32_t>{1, 7, 2})
                               : (std::vector<std::uint32_t>{1, 2}));
    EXPECT_TRUE(scan.in_stream_data(file.find(shown)));
    ASSERT_NE(scan.find(7), nullptr);
    EXPECT_EQ(scan.find(7)->start, outside ? file.find("7 0 obj (outside)") : file.find(shown));
    auto doc = open_doc(file);
    ASSERT_TRUE(doc);
    EXPECT_EQ(testing::string_obj(*doc, 7), outside ? "outside" : "in the data");
    EXPECT_EQ(testing::stream_text(*doc, 1), shown);
  }
}

}  // namespace
}  // namespace kordune
