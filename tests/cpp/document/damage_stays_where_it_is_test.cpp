// A damage stays where it is: whatever a stream's data hold (a line that looks like an object
// header, "endobj" or "endstream" in a string or a comment, a whole PDF file), they are data,
// and "stream" after a dictionary opens a stream whatever follows it. Checked as a property on
// damaged copies of the test files (support/damage_property.h says what every copy must read)
// and on small files that show each shape.
//
// The property leaves out, because what the copy should read is ambiguous there:
//  - a number the copy defines again outside every stream's data (a header a damage put between
//    objects), and the members of an object stream so numbered: either definition may be the
//    file's;
//  - the data of a stream whose header, dictionary or "stream" keyword a damage broke: the
//    stream may be no stream any more, and the headers in its data then define objects;
//  - the data of a touched stream whose /Length lands on an "endstream" a damage wrote (the
//    stream ends there), or after whose "endobj" the file no longer goes on as objects (nothing
//    then shows where its data end);
//  - copies of an encrypted file whose trailer or encryption dictionary a damage touched, or
//    that define the encryption dictionary's number again: every string and stream is decrypted
//    with a key made from them; and the data of its touched streams, which decrypt differently
//    once bytes before them moved.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document_test_util.h"
#include "document/written_objects.h"
#include "support/damage_originals.h"
#include "support/damage_property.h"
#include "support/pdf_builder.h"
#include "support/pdf_mutations.h"

namespace kordune {
namespace {

using testing::EditedCopy;
using testing::page_content;
using testing::pages_showing;
using testing::stream_body;
using testing::write_objects;

// Three pages "Leaf 1" to "Leaf 3"; page 1 draws `middle` too, and last "tail words here".
std::string three_leaves(const std::string& middle, bool with_table) {
  testing::WrittenObjects objects = pages_showing({"Leaf 1", "Leaf 2", "Leaf 3"});
  objects[3].second = stream_body(page_content("Leaf 1") + "\nBT /F1 12 Tf 72 650 Td " + middle +
                                  " ET\nBT /F1 12 Tf 72 600 Td (tail words here) Tj ET");
  return write_objects(objects, with_table);
}

// A PDF of its own, numbered from `first`, one page per word of `pages`, and `extra` objects.
std::string guest(std::uint32_t first, const std::vector<std::string>& pages,
                  const std::string& extra = "") {
  std::string kids;
  for (std::size_t k = 0; k < pages.size(); ++k) kids += fmt::format("{} 0 R ", first + 2 + 2 * k);
  testing::PdfBuilder file("1.4");
  file.object(first, fmt::format("<</Type/Catalog/Pages {} 0 R>>", first + 1))
      .object(first + 1, fmt::format("<</Type/Pages/Kids[{}]/Count {}>>", kids, pages.size()));
  for (std::size_t k = 0; k < pages.size(); ++k) {
    const auto page = static_cast<std::uint32_t>(first + 2 + 2 * k);
    file.object(page, fmt::format("<</Type/Page/Parent {} 0 R/MediaBox[0 0 612 792]"
                                  "/Contents {} 0 R>>",
                                  first + 1, page + 1))
        .stream(page + 1, "", page_content(pages[k]));
  }
  if (!extra.empty()) file.raw(extra);
  return file.build(fmt::format("/Root {} 0 R", first));
}

// Puts `inner` into a new stream object `objid` at `at` of the copy, its data marked.
void attach(EditedCopy& copy, std::size_t at, std::uint32_t objid, const std::string& inner,
            std::size_t length, bool glued) {
  const std::string head =
      fmt::format("{} 0 obj\n<</Type/EmbeddedFile/Length {}>>\nstream\n", objid, length);
  const std::size_t edit = copy.insert(
      at, head + inner + (glued ? "\nendstreamendobj\n" : "\nendstream\nendobj\n"), "attached");
  copy.mark_data(edit, head.size(), head.size() + inner.size());
}

// Removes the line end after every "stream" keyword that follows `after`.
void glue_streams(EditedCopy& copy, std::string_view after) {
  for (std::size_t at = copy.text().find(after); at != std::string::npos;
       at = copy.text().find(after, at + 1)) {
    const std::size_t keyword = copy.text().find(">>stream\n", at);
    const std::size_t spaced = copy.text().find(">>\nstream\n", at);
    const std::size_t eol = std::min(keyword == std::string::npos ? keyword : keyword + 8,
                                     spaced == std::string::npos ? spaced : spaced + 9);
    if (eol == std::string::npos) return;
    copy.erase(eol, 1, "glued");
    at = eol;
  }
}

struct NamedCase {
  const char* name;
  std::string original;
  EditedCopy copy;
  std::vector<std::vector<std::string>> page_words;  // what each page of the copy shows
};

std::vector<NamedCase> named_cases() {
  std::vector<NamedCase> cases;
  const std::vector<std::vector<std::string>> leaves = {
      {"Leaf 1", "tail words here"}, {"Leaf 2"}, {"Leaf 3"}};
  {
    // A header line put into a string; the /Length short by it and no cross-reference table.
    std::string file = three_leaves("(c) Tj", false);
    EditedCopy copy(file);
    copy.insert(file.find("(c") + 2, "\n99 0 obj\n", "header-in-string");
    cases.push_back({"header-in-string", file, copy, leaves});
  }
  {
    // A line added to page 1 after writing: its /Length and every later offset stale.
    std::string file = three_leaves("(c) Tj", true);
    EditedCopy copy(file);
    copy.insert(file.find("(c) Tj") + 6, "\n99 0 obj << >> endobj", "header-line-added");
    cases.push_back({"header-line-added", file, copy, leaves});
  }
  {
    // "(endstream endobj) Tj" in page 1, whose /Length is 10 bytes short; the table in place.
    std::string file = three_leaves("(endstream endobj) Tj", true);
    EditedCopy copy(file);
    const std::size_t key = file.find("/Length ", file.find("4 0 obj")) + 8;
    const std::size_t digits = file.find('>', key) - key;
    copy.replace(key, digits, std::to_string(std::stoul(file.substr(key, digits)) - 10),
                 "endstream-in-string");
    cases.push_back({"endstream-in-string", file, copy, leaves});
  }
  const std::string outer = write_objects(pages_showing({"Hello Outer"}), true);
  const std::string inner = guest(1, {"Inner Text"}, "20 0 obj\n<</Filler 1>>\nendobj\n");
  for (const bool glued : {false, true}) {
    // Before the cross-reference table, so that startxref leads into the attachment.
    EditedCopy copy(outer);
    attach(copy, outer.find("\nxref\n") + 1, 5, inner, glued ? inner.size() : 100, glued);
    cases.push_back({glued ? "attached-glued" : "attached-length", outer, copy,
                     {{"Hello Outer"}}});
  }
  {
    // The page tree root lost; a two-page PDF attached with a wrong /Length.
    testing::WrittenObjects objects = pages_showing({"Leaf 1", "Leaf 2", "Leaf 3"});
    objects.erase(objects.begin() + 1);
    const std::string file = write_objects(objects, false);
    EditedCopy copy(file);
    attach(copy, file.find("trailer"), 20, guest(100, {"Inner 1", "Inner 2"}), 3, false);
    cases.push_back({"attached-no-tree", file, copy, {{"Leaf 1"}, {"Leaf 2"}, {"Leaf 3"}}});
  }
  {
    const std::string file = three_leaves("(c) Tj", false);
    EditedCopy copy(file);
    glue_streams(copy, "<</Length");
    cases.push_back({"stream-glued", file, copy, leaves});
  }
  {
    // The pages in an object stream whose "stream" is glued to its Flate data.
    testing::XRefStreamOptions options;
    options.flate = true;
    const std::string file =
        testing::PdfBuilder()
            .stream(4, "", page_content("Leaf 1"))
            .stream(6, "", page_content("Leaf 2"))
            .stream(8, "", page_content("Leaf 3"))
            .stream_member(20, 1, "<</Type/Catalog/Pages 2 0 R>>")
            .stream_member(20, 2, "<</Type/Pages/Kids[3 0 R 5 0 R 7 0 R]/Count 3>>")
            .stream_member(20, 3, "<</Type/Page/Parent 2 0 R/Contents 4 0 R>>")
            .stream_member(20, 5, "<</Type/Page/Parent 2 0 R/Contents 6 0 R>>")
            .stream_member(20, 7, "<</Type/Page/Parent 2 0 R/Contents 8 0 R>>")
            .build_with_xref_stream("/Root 1 0 R", options);
    EditedCopy copy(file);
    glue_streams(copy, "/Type /ObjStm");
    cases.push_back({"objstm-glued", file, copy, {{"Leaf 1"}, {"Leaf 2"}, {"Leaf 3"}}});
  }
  return cases;
}

std::string damages_of(const EditedCopy& copy) {
  std::string lines;
  for (const testing::Edit& edit : copy.edits()) {
    lines += fmt::format("\n  {}: {:?} -> {:?}", edit.what,
                         edit.removed.substr(0, 40), edit.inserted.substr(0, 60));
  }
  return lines;
}

TEST(DamageStaysWhereItIsTest, DataOfStreamsAreDataWhateverTheyHold) {
  for (const NamedCase& c : named_cases()) {
    const testing::OriginalReading original = testing::read_original(c.original);
    ASSERT_NE(original.doc, nullptr) << c.name;
    ASSERT_EQ(testing::page_texts(*original.doc).size(), c.page_words.size()) << c.name;
    const testing::CopyVerdict verdict = testing::check_copy(original, c.copy);
    EXPECT_EQ(verdict.exempt, "") << c.name;
    for (const std::string& fault : verdict.faults) ADD_FAILURE() << c.name << ": " << fault;
    PDFDocument::Ptr doc = testing::open_doc(c.copy.text());
    ASSERT_NE(doc, nullptr) << c.name;
    const std::vector<std::string> pages = testing::page_texts(*doc);
    EXPECT_EQ(pages.size(), c.page_words.size()) << c.name << ": the copy's page count";
    for (std::size_t k = 0; k < pages.size(); ++k) {
      EXPECT_EQ(pages[k].find("Inner"), std::string::npos)
          << c.name << ": page " << k << " is the attached file's: " << pages[k];
      if (k >= c.page_words.size()) continue;
      for (const std::string& words : c.page_words[k]) {
        EXPECT_NE(pages[k].find(words), std::string::npos)
            << c.name << ": page " << k << " lost " << words << ", reads " << pages[k];
      }
    }
  }
}

TEST(DamageStaysWhereItIsTest, DamagedCopiesKeepWhatNoDamageTouched) {
  constexpr int kCopiesPerFile = 80;
  testing::PdfMutator mutator(0x64616d616765);
  std::size_t objects = 0;
  std::size_t streams = 0;
  std::vector<std::string> exempt;  // whole copies the property cannot judge, and why
  for (const auto& [name, file] : testing::damage_originals()) {
    // The encrypted test files open with the user password "user".
    const testing::OriginalReading original =
        testing::read_original(file, name.starts_with("encrypted/") ? "user" : "");
    ASSERT_NE(original.doc, nullptr) << name;
    ASSERT_FALSE(original.objects.empty()) << name;
    const std::vector<std::string> pages = testing::page_texts(*original.doc);
    for (int k = 0; k < kCopiesPerFile; ++k) {
      const std::string copy = mutator.damage(file);
      const EditedCopy& edited = mutator.last_copy();
      const testing::CopyVerdict verdict = testing::check_copy(original, edited);
      if (!verdict.exempt.empty()) {
        exempt.push_back(fmt::format("{} copy {}: {}", name, k, verdict.exempt));
      }
      objects += verdict.objects_checked;
      streams += verdict.streams_checked;
      if (!verdict.faults.empty()) {
        std::string faults;
        for (std::size_t f = 0; f < std::min<std::size_t>(verdict.faults.size(), 3); ++f) {
          faults += "\n  " + verdict.faults[f];
        }
        if (verdict.faults.size() > 3) {
          faults += fmt::format("\n  and {} more", verdict.faults.size() - 3);
        }
        ADD_FAILURE() << name << " copy " << k << ":" << faults << "\nafter:" << damages_of(edited);
      }
      // An attached file's objects are never the document's: its pages read as before.
      const bool attached_only = std::all_of(
          edited.edits().begin(), edited.edits().end(),
          [](const testing::Edit& e) { return e.what.starts_with("attached"); });
      if (!attached_only || !verdict.exempt.empty()) continue;
      auto doc = PDFDocument::new_from_bytes_with_cache(SharedBytes::copy_of(copy),
                                                        original.password, 1024);
      if (!doc) continue;
      EXPECT_EQ(testing::page_texts(**doc), pages) << name << " copy " << k << damages_of(edited);
    }
  }
  // The property checked something on most copies, and left out few.
  EXPECT_GT(objects, 1000u);
  EXPECT_GT(streams, 50u);
  EXPECT_LT(exempt.size(), 20u) << fmt::format("{}", fmt::join(exempt, "\n"));
}

}  // namespace
}  // namespace kordune
