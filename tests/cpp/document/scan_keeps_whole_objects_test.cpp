// The scan that rebuilds a file's cross-reference data never reads less than the plainest
// reading: every object whose header begins a line, whose value parses and whose "endobj" comes
// before the next such header is an object a lookup of the scan finds, unless it lies in the
// data of a stream whose /Length lands on its "endstream", or in a file held in the data of
// another ("%PDF-" to its "%%EOF", whatever that stream's /Length says), or the scan keeps
// another object of its number. Checked on damaged copies of the test files, made with a fixed seed.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/document/object_header_scan.h"
#include "document/document_test_util.h"
#include "document/written_objects.h"
#include "support/line_start_reading.h"
#include "support/pdf_builder.h"
#include "support/pdf_mutations.h"

namespace kordune {
namespace {

namespace fs = std::filesystem;
using testing::page_content;
using testing::pages_showing;
using testing::span_of;
using testing::write_objects;

// The objects of the plain reading that the scan loses, one line each.
std::vector<std::string> objects_lost(const std::string& file) {
  const ObjectHeaderScan scan(span_of(file));
  const testing::LineStartReading plain = testing::read_line_starts(span_of(file));
  std::vector<std::string> lost;
  for (const testing::WholeObject& object : plain.objects) {
    if (scan.find(object.objid) != nullptr || plain.in_landed_data(object.start) ||
        plain.in_held_file(object.start)) {
      continue;
    }
    lost.push_back(fmt::format("object {} at {}", object.objid, object.start));
  }
  return lost;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Six pages; page 0's "endstream" spelt in capitals, page 5's data holding a stray "endstream"
// and its /Length 5 bytes too long.
std::string two_open_streams(bool stray_on_its_own_line) {
  testing::WrittenObjects objects =
      pages_showing({"Leaf 0", "Leaf 1", "Leaf 2", "Leaf 3", "Leaf 4", "Leaf 5"});
  const std::string first = page_content("Leaf 0");
  objects[3].second = fmt::format("<</Length {}>>stream\n{}\nENDSTREAM", first.size(), first);
  const std::string data = page_content("Leaf 5") + " q" +
                           (stray_on_its_own_line ? "\nendstream\n" : "Qendstream") +
                           "% rest of the data";
  objects.back().second =
      fmt::format("<</Length {}>>\nstream\n{}\nendstream", data.size() + 5, data);
  return write_objects(objects, false);
}

// Three pages; an object before page two's content has no "endobj", and a line of it starts
// with a word that starts with "stream". The /Length of pages two and three is wrong.
std::string streamlined(bool sound_dictionary) {
  testing::WrittenObjects objects = pages_showing({"First", "Second", "Third"});
  objects[5].second = testing::stream_body(page_content("Second"), "5");
  objects[7].second = testing::stream_body(page_content("Third"), "5");
  const std::string broken = fmt::format("<</Title (release notes) /Kind {} >>\nstreamlined edition",
                                         sound_dictionary ? "(x)" : "}");
  std::string file = write_objects(objects, false);
  const std::size_t second = file.find("6 0 obj");
  file.insert(second, "9 0 obj\n" + broken + "\n");
  return file;
}

// A file held whole in a stream of another, its /Length right.
std::string attached_file() {
  const std::string guest = testing::PdfBuilder()
                                .object(1, "<</Type/Catalog/Pages 2 0 R>>")
                                .object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>")
                                .object(3, "<</Type/Page/Parent 2 0 R/Contents 4 0 R>>")
                                .stream(4, "", page_content("guest"))
                                .object(30, "<</Producer (guest only)>>")
                                .build("/Root 1 0 R");
  testing::WrittenObjects objects = pages_showing({"host"});
  objects.emplace_back(20, fmt::format("<</Type/EmbeddedFile/Length {}>>stream\n{}\nendstream",
                                       guest.size(), guest));
  return write_objects(objects, false);
}

TEST(ScanKeepsWholeObjectsTest, StreamsThatLostTheirEndTakeNoWholeObject) {
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {
      {"capitals, stray endstream glued", two_open_streams(false)},
      {"capitals, stray endstream on a line", two_open_streams(true)},
      {"streamlined, broken dictionary", streamlined(false)},
      {"streamlined, sound dictionary", streamlined(true)},
      {"an attached file", attached_file()},
  };
  for (const Case& c : cases) {
    ASSERT_GT(testing::read_line_starts(span_of(c.file)).objects.size(), 5u) << c.name;
    EXPECT_EQ(objects_lost(c.file), std::vector<std::string>{}) << c.name;
  }
}

// The files the copies are made of: generated ones of several shapes, the test data and a few
// Debian documentation PDFs (when installed).
std::vector<std::pair<std::string, std::string>> originals() {
  std::vector<std::pair<std::string, std::string>> files = {
      {"pages", write_objects(pages_showing({"one", "two", "three", "four"}), false)},
      {"pages with a table", write_objects(pages_showing({"one", "two"}), true)},
      {"two open streams", two_open_streams(false)},
      {"streamlined", streamlined(true)},
      {"attached file", attached_file()},
      {"object streams",
       testing::PdfBuilder()
           .object(1, "<</Type/Catalog/Pages 2 0 R>>")
           .stream_member(10, 2, "<</Type/Pages/Kids[3 0 R]/Count 1>>")
           .stream_member(10, 3, "<</Type/Page/Parent 2 0 R/Contents 4 0 R>>")
           .stream(4, "", page_content("in an object stream"))
           .build_with_xref_stream("/Root 1 0 R")},
  };
  const fs::path data = fs::path(KORDUNE_SOURCE_DIR) / "tests" / "data";
  for (const char* name : {"fonts/libreoffice_truetype.pdf", "fonts/pdftex_type1.pdf",
                           "encrypted/rc4-128-r3.pdf", "encrypted/aes-256-r6.pdf"}) {
    files.emplace_back(name, read_file(data / name));
  }
  for (const char* path : {"/usr/share/doc/texlive-doc/plain/mkpattern/mkpatter.pdf",
                           "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf"}) {
    if (fs::exists(path)) files.emplace_back(path, read_file(path));
  }
  return files;
}

TEST(ScanKeepsWholeObjectsTest, DamagedCopiesKeepEveryWholeObject) {
  constexpr int kCopiesPerFile = 30;
  testing::PdfMutator mutator(0x6b6f7264756e65);
  for (const auto& [name, original] : originals()) {
    ASSERT_FALSE(original.empty()) << name;
    EXPECT_EQ(objects_lost(original), std::vector<std::string>{}) << name;
    for (int copy = 0; copy < kCopiesPerFile; ++copy) {
      const std::string damaged = mutator.mutate(original);
      const std::vector<std::string> lost = objects_lost(damaged);
      if (lost.empty()) continue;
      std::string damages;
      for (const std::string& d : mutator.last_damages()) damages += "\n  " + d;
      ADD_FAILURE() << name << " copy " << copy << " loses " << lost.front() << " and "
                    << lost.size() - 1 << " more, after:" << damages;
    }
  }
}

}  // namespace
}  // namespace kordune
