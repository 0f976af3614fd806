/*
 * Builds the undamaged PDFs as byte strings, partly from page objects whose bodies are replaced
 * before writing and partly with PdfBuilder, and adds files read from disk. The generated shapes
 * make the end of a stream or object hard to find: misspelt or stray keywords, a /Length that does
 * not fit, a missing "endobj", a whole file inside a stream. damage_originals() gathers them under
 * names, and the builders with a flag can also give a variant that the list leaves out.
 */
#include "support/damage_originals.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "document/written_objects.h"
#include "support/pdf_builder.h"

namespace kordune::testing {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A path that cannot be opened gives an empty
// string, not an exception.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

std::string two_open_streams(bool stray_on_its_own_line) {
  WrittenObjects objects =
      pages_showing({"Leaf 0", "Leaf 1", "Leaf 2", "Leaf 3", "Leaf 4", "Leaf 5"});
  const std::string first = page_content("Leaf 0");
  // The /Length is right here; only the closing keyword is spelt unusually.
  objects[3].second = fmt::format("<</Length {}>>stream\n{}\nENDSTREAM", first.size(), first);
  // The stray word either has a line to itself or is glued to an operator, as in "qQendstream%
  // rest of the data". In both forms more data follow it, so a reader that stops there loses
  // bytes.
  const std::string data = page_content("Leaf 5") + " q" +
                           (stray_on_its_own_line ? "\nendstream\n" : "Qendstream") +
                           "% rest of the data";
  // Five bytes past the data lie the line break and "ends", so the /Length points into the middle
  // of the real "endstream".
  objects.back().second =
      fmt::format("<</Length {}>>\nstream\n{}\nendstream", data.size() + 5, data);
  return write_objects(objects, false);
}

std::string streamlined(bool sound_dictionary) {
  WrittenObjects objects = pages_showing({"First", "Second", "Third"});
  // Page contents sit at indexes 3, 5 and 7, one page object between them; the "5" is far less
  // than the data hold.
  objects[5].second = stream_body(page_content("Second"), "5");
  objects[7].second = stream_body(page_content("Third"), "5");
  // The flag chooses between a dictionary that parses and one with a stray brace as a value. The
  // line after it begins with "stream" but opens no stream.
  const std::string broken =
      fmt::format("<</Title (release notes) /Kind {} >>\nstreamlined edition",
                  sound_dictionary ? "(x)" : "}");
  std::string file = write_objects(objects, false);
  // The text goes into the finished file, so all bytes from "6 0 obj" on move back. If that header
  // were not found, insert() would throw.
  const std::size_t second = file.find("6 0 obj");
  file.insert(second, "9 0 obj\n" + broken + "\n");
  return file;
}

// The guest reuses low object numbers and has stream and object ends of its own, so the outer
// /Length is what tells where the attachment ends. Object 30 exists in the guest alone: finding it
// in the host shows that attached bytes were read as the host's objects.
std::string attached_file() {
  const std::string guest = PdfBuilder()
                                .object(1, "<</Type/Catalog/Pages 2 0 R>>")
                                .object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>")
                                .object(3, "<</Type/Page/Parent 2 0 R/Contents 4 0 R>>")
                                .stream(4, "", page_content("guest"))
                                .object(30, "<</Producer (guest only)>>")
                                .build("/Root 1 0 R");
  WrittenObjects objects = pages_showing({"host"});
  objects.emplace_back(20, fmt::format("<</Type/EmbeddedFile/Length {}>>stream\n{}\nendstream",
                                       guest.size(), guest));
  return write_objects(objects, false);
}

std::vector<std::pair<std::string, std::string>> damage_originals() {
  std::vector<std::pair<std::string, std::string>> files = {
      {"pages", write_objects(pages_showing({"one", "two", "three", "four"}), false)},
      {"pages with a table", write_objects(pages_showing({"one", "two"}), true)},
      {"two open streams", two_open_streams(false)},
      {"streamlined", streamlined(true)},
      {"attached file", attached_file()},
      {"object streams",
       PdfBuilder()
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
  // These depend on what is installed, so the number of originals can differ between machines.
  for (const char* path : {"/usr/share/doc/texlive-doc/plain/mkpattern/mkpatter.pdf",
                           "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf"}) {
    if (fs::exists(path)) files.emplace_back(path, read_file(path));
  }
  return files;
}

}  // namespace kordune::testing
