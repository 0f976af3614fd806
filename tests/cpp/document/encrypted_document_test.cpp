/*
 * Checks that encrypted PDFs open with the right password and read back as plain bytes. The main
 * test is driven by a manifest: each fixture it lists is opened once per password, and the objects
 * it names are compared with the plain bytes recorded there. The other tests take single fixtures
 * to cover a refused password, an encryption named only by an older section, and the strings of
 * the encryption dictionary itself. Fixtures are read from the source tree, so KORDUNE_SOURCE_DIR
 * must be defined by the build.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/document/pdf_document.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::text_of;

const std::string kDir = std::string(KORDUNE_SOURCE_DIR) + "/tests/data/encrypted/";

struct Expected {
  std::uint32_t objid;
  std::string plain;
};

struct Fixture {
  std::string file;
  std::string user;
  std::string owner;
  // One string per fixture: a later "string" line in the manifest replaces it, while "stream"
  // lines add up.
  Expected string;
  std::vector<Expected> streams;
};

// Turns pairs of hex digits into bytes, so "4f6b" gives "Ok"; an odd last digit is dropped. A lone
// "-" stands for the empty string, since a field split on whitespace can't be empty.
std::string unhex(const std::string& hex) {
  if (hex == "-") return "";
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

// The manifest lists, per fixture, its passwords and one string and two streams with their
// encrypted and plain bytes (hex); the plain bytes are the last field.
std::vector<Fixture> read_manifest() {
  std::ifstream in(kDir + "manifest.txt");
  std::vector<Fixture> fixtures;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string tag;
    fields >> tag;
    if (tag == "fixture") {
      fixtures.emplace_back();
      fields >> fixtures.back().file;
      continue;
    }
    // Lines before the first "fixture" line have no fixture to belong to and are skipped.
    if (fixtures.empty()) continue;
    Fixture& f = fixtures.back();
    std::vector<std::string> rest;
    for (std::string word; fields >> word;) rest.push_back(word);
    if (tag == "user_password" && !rest.empty()) f.user = unhex(rest[0]);
    if (tag == "owner_password" && !rest.empty()) f.owner = unhex(rest[0]);
    if (tag == "string" && rest.size() >= 3) {
      // The first field is the object number in decimal; the encrypted bytes between it and the
      // last field are not used.
      f.string = {static_cast<std::uint32_t>(std::stoul(rest[0])), unhex(rest.back())};
    }
    if (tag == "stream" && rest.size() >= 4) {
      f.streams.push_back({static_cast<std::uint32_t>(std::stoul(rest[0])), unhex(rest.back())});
    }
  }
  return fixtures;
}

// Looks for an exact match in the object itself or, recursively, in dictionary values. Arrays are
// not searched and references are not followed.
bool holds_string(const PDFObject& object, const std::string& text) {
  if (const std::string* s = object.string_if()) return *s == text;
  if (const Dict* d = object.dict_if()) {
    for (const auto& [key, value] : *d) {
      if (holds_string(value, text)) return true;
    }
  }
  return false;
}

TEST(EncryptedDocumentTest, EveryVariantOpensWithEitherPasswordAndDecrypts) {
  const std::vector<Fixture> fixtures = read_manifest();
  // An unreadable manifest gives an empty list, with which the loop below would pass without
  // testing anything.
  ASSERT_GE(fixtures.size(), 10u);
  for (const Fixture& f : fixtures) {
    for (const std::string& password : {f.user, f.owner}) {
      SCOPED_TRACE(f.file + " with password '" + password + "'");
      auto doc = PDFDocument::open_path(kDir + f.file, password, 1024);
      ASSERT_TRUE(doc.has_value()) << doc.error().message();
      ASSERT_NE((*doc)->security_handler(), nullptr);
      auto string_object = (*doc)->getobj_shared(f.string.objid);
      ASSERT_TRUE(string_object.has_value());
      EXPECT_TRUE(holds_string(**string_object, f.string.plain));
      for (const Expected& s : f.streams) {
        auto object = (*doc)->getobj_shared(s.objid);
        ASSERT_TRUE(object.has_value());
        const PDFStream* stream = (*object)->stream_if();
        ASSERT_NE(stream, nullptr);
        EXPECT_TRUE(stream->rawdata_decrypted);
        // The raw and the decoded bytes are both compared with the same plain bytes, so a stream
        // listed in the manifest must have no filter that changes its data.
        EXPECT_EQ(stream->rawdata.view(), s.plain);
        // Decoding a stream whose bytes are already decrypted does not decrypt them again.
        EXPECT_EQ(text_of(*(*doc)->decode_stream(*stream)), s.plain);
      }
      ASSERT_FALSE((*doc)->info().empty());
      EXPECT_EQ(*(*doc)->info()[0].get("Title")->string_if(), "Encrypted fixture");
    }
  }
}

TEST(EncryptedDocumentTest, WrongPasswordFailsToOpen) {
  auto doc = PDFDocument::open_path(kDir + "aes-128-r4.pdf", "wrong", 1024);
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error().kind(), PdfError::Kind::EncryptionError);
  EXPECT_EQ(doc.error().text(), "Incorrect password");
}

TEST(EncryptedDocumentTest, EncryptionInAnOlderSectionStillApplies) {
  std::ifstream in(kDir + "rc4-128-r3.pdf", std::ios::binary);
  std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto original = PDFDocument::new_from_bytes_with_cache(SharedBytes::copy_of(pdf), "user", 1024);
  ASSERT_TRUE(original.has_value());
  auto prev = testing::find_startxref_offset(pdf);
  // An update that adds nothing and whose trailer has no /Encrypt.
  std::size_t update = pdf.size();
  // The new table begins where the file used to end, so the size taken before appending is its
  // startxref offset. "0 0" is a subsection without entries.
  pdf += "xref\n0 0\ntrailer\n<< /Size 9 /Root 1 0 R /Prev " + std::to_string(prev) +
         " >>\nstartxref\n" + std::to_string(update) + "\n%%EOF\n";
  auto doc = PDFDocument::new_from_bytes_with_cache(SharedBytes::copy_of(pdf), "user", 1024);
  ASSERT_TRUE(doc.has_value()) << doc.error().message();
  ASSERT_EQ((*doc)->xrefs().size(), 2u);
  // The newest section comes first and names no encryption, so the handler can only come from the
  // section /Prev leads to.
  EXPECT_FALSE((*doc)->xrefs()[0].trailer.contains("Encrypt"));
  EXPECT_NE((*doc)->security_handler(), nullptr);
  // Compares values, not pointers, as each document holds its own object.
  EXPECT_EQ(**(*doc)->getobj_shared(2), **(*original)->getobj_shared(2));
}

TEST(EncryptedDocumentTest, EncryptDictionaryIsNeverDecrypted) {
  // With caching off, reading the /Encrypt dictionary again must give the stored strings.
  auto doc = PDFDocument::open_path(kDir + "rc4-40-r2.pdf", "user", 0);
  ASSERT_TRUE(doc.has_value());
  const PDFObject* encrypt = (*doc)->xrefs()[0].trailer.get("Encrypt");
  ASSERT_NE(encrypt, nullptr);
  auto dict = (*doc)->resolve_shared(*encrypt);
  ASSERT_TRUE(dict.has_value());
  const std::string* o = (*dict)->dict_if()->get("O")->string_if();
  // Compared in hex because /O holds raw bytes, here 32 of them.
  EXPECT_EQ(testing::hex_of(*o),
            "94e8094419662a774442fb072e3d9f19e9d130ec09a4d0061e78fe920f7ab62f");
}

}  // namespace
}  // namespace kordune
