// Encrypted files whose trailers hold comments and strings that look like structure, lost their
// ">>", or sit among the sections of an update or of a file that must be scanned: the /Encrypt
// they name is used. An /Encrypt that cannot be set up fails the opening, never reads as plain.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>

#include "core/document/pdf_document.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::stream_text;

const std::string kDir = std::string(KORDUNE_SOURCE_DIR) + "/tests/data/encrypted/";
// Files qpdf encrypted with the user password "user" (tests/data/encrypted/manifest.txt); each
// ends in one classic table and its trailer, and object 6 is the page's content stream.
const char* const kFiles[] = {"rc4-40-r2.pdf",  "rc4-128-r3.pdf", "rc4-128-r4.pdf",
                              "aes-128-r4.pdf", "aes-256-r5.pdf", "aes-256-r6.pdf"};
const std::string_view kTricks[] = {
    "",
    "% was: trailer << /Size 6 >>\n",
    "%trailer << /Root 9 0 R >>\n",
    "/Note (trailer << xref 0 1 startxref)",
    "/Note (\nxref\n0 1\n0000000000 65535 f \n)",
    "/Note (escaped \\) trailer << /Encrypt 9 0 R >>)",
    "/Note <747261696c6572>",
    "/Nested << /A [(>>) << /B (xref) >>] >>",
    "/xref /trailer /tr#61iler /#3E#3E",
    "/Note (\\164railer \\074\\074 /Root 9 0 R \\076\\076)",
    "/Note <3e3e0a7374617274787265660a30>",
    "/Note [[(>>)] [<< /A [(trailer <<)] >>]] /Other (startxref\n0\n%%EOF)",
    "/Info << /Title (Appendix: trailer << >> syntax) >>",
};

std::string read_file(const std::string& name) {
  std::ifstream in(kDir + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file's trailer dictionary without its closing ">>", and where that ">>" is.
std::size_t trailer_close(const std::string& pdf) { return pdf.rfind(">>\nstartxref"); }

// `extra` written into the trailer, before its ">>" (which `close` may drop).
std::string with_extra(std::string pdf, std::string_view extra, bool close = true) {
  const std::size_t at = trailer_close(pdf);
  pdf.replace(at, 2, std::string(" ") + std::string(extra) + (close ? "\n>>" : "\n"));
  return pdf;
}

// An update that adds nothing, whose trailer repeats the file's and holds `extra`.
std::string with_update(const std::string& pdf, std::string_view extra, bool close = true) {
  // The keyword after the last table: what the trailer holds may show "trailer" too.
  const std::size_t prev = testing::find_startxref_offset(pdf);
  const std::size_t open = pdf.find("trailer", prev);
  const std::string keys = pdf.substr(open + 7, trailer_close(pdf) - open - 7);
  return pdf + "xref\n0 1\n0000000000 65535 f \ntrailer" + keys +
         fmt::format(" /Prev {} {}{}startxref\n{}\n%%EOF\n", prev, extra, close ? "\n>>\n" : "\n",
                     pdf.size());
}

std::string scanned(std::string pdf) {
  pdf.replace(pdf.rfind("startxref\n") + 10, std::string::npos, "0\n%%EOF\n");
  return pdf;
}

Result<PDFDocument::Ptr> open_bytes(const std::string& pdf) {
  return PDFDocument::new_from_bytes_with_cache(SharedBytes::copy_of(pdf), "user", 1024);
}

TEST(Issue70EncryptedTrailerTest, TheEncryptionIsKeptWhateverTheTrailerHolds) {
  for (const char* file : kFiles) {
    const std::string pdf = read_file(file);
    auto original = open_bytes(pdf);
    ASSERT_TRUE(original.has_value()) << file;
    const std::string content = stream_text(**original, 6);
    ASSERT_NE(content.find("Secret"), std::string::npos) << file << ": " << content;
    for (std::string_view trick : kTricks) {
      struct Case {
        const char* where;
        std::string pdf;
      };
      const Case cases[] = {
          {"in the trailer", with_extra(pdf, trick)},
          {"in the trailer, which lost its >>", with_extra(pdf, trick, false)},
          {"in the newest trailer", with_update(pdf, trick)},
          {"in the newest trailer, which lost its >>", with_update(pdf, trick, false)},
          {"in the older trailer", with_update(with_extra(pdf, trick), "")},
          {"in a scanned file's trailer", scanned(with_extra(pdf, trick))},
          {"in a scanned file's newest trailer", scanned(with_update(pdf, trick))},
      };
      for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}: {}", file, c.where, trick));
        auto doc = open_bytes(c.pdf);
        ASSERT_TRUE(doc.has_value()) << doc.error().message();
        EXPECT_NE((*doc)->security_handler(), nullptr);
        EXPECT_EQ(stream_text(**doc, 6), content);
      }
    }
  }
}

// A scanned file whose newest trailer names an /Encrypt object the file does not hold, and whose
// older trailer names the real one: the older one is used.
TEST(Issue70EncryptedTrailerTest, AnyTrailerOfAScannedFileMayNameTheEncryption) {
  const std::string pdf = read_file("rc4-128-r3.pdf");
  std::string newest = with_update(pdf, "");
  const std::size_t last = newest.rfind("/Encrypt 8 0 R");
  newest.replace(last, 14, "/Encrypt 99 0 R");
  auto doc = open_bytes(scanned(newest));
  ASSERT_TRUE(doc.has_value()) << doc.error().message();
  EXPECT_NE((*doc)->security_handler(), nullptr);
  EXPECT_NE(stream_text(**doc, 6).find("Secret"), std::string::npos);
}

// The /Encrypt object stands in the file but its dictionary cannot be read (a number where a key
// belongs): opening fails with an encryption error instead of reading the encrypted bytes as
// they are. A value that is no dictionary describes no encryption, as null does.
TEST(Issue70EncryptedTrailerTest, AnEncryptionThatCannotBeSetUpFailsTheOpening) {
  const std::string pdf = read_file("rc4-40-r2.pdf");
  std::string unreadable = pdf;
  const std::size_t eight = unreadable.find("8 0 obj\n<<");
  ASSERT_NE(eight, std::string::npos);
  unreadable.insert(eight + 10, " 1");
  for (const std::string& file : {unreadable, scanned(unreadable)}) {
    auto doc = open_bytes(file);
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error().kind(), PdfError::Kind::EncryptionError) << doc.error().message();
    EXPECT_NE(doc.error().message().find("object 8"), std::string::npos) << doc.error().message();
  }
  std::string number = pdf;
  number.replace(number.rfind("/Encrypt 8 0 R"), 14, "/Encrypt 5");
  auto doc = open_bytes(number);
  ASSERT_TRUE(doc.has_value()) << doc.error().message();
  EXPECT_EQ((*doc)->security_handler(), nullptr);
}

}  // namespace
}  // namespace kordune
