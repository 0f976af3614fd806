// Real PDFs from Debian documentation packages (skipped when absent): every object qpdf lists
// resolves, and every stream decodes to the bytes qpdf gives for it.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "core/document/pdf_document.h"
#include "document/document_test_util.h"
#include "support/reference_tools.h"

namespace kordune {
namespace {

namespace fs = std::filesystem;
using testing::command_output;

const char* const kFiles[] = {
    "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
    "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
    "/usr/share/doc/camlidl/camlidl-1.04.doc.pdf",
    "/usr/share/doc/asymptote/asyRefCard.pdf",
};

TEST(RealDocumentsTest, ObjectsAndStreamsAgreeWithQpdf) {
  if (std::system("qpdf --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf is not installed";
  int checked = 0;
  for (const char* file : kFiles) {
    if (!fs::exists(file)) continue;
    SCOPED_TRACE(file);
    auto doc = PDFDocument::open_path(file, "", 1024);
    ASSERT_TRUE(doc.has_value()) << doc.error().message();
    // A rebuilt last section would mean that the file's own cross-reference data was not enough to
    // open it.
    EXPECT_FALSE((*doc)->xrefs().back().is_fallback);
    // qpdf's view of the cross-reference data: "N/G: uncompressed; ..." or "compressed".
    std::string xref = command_output(fmt::format("qpdf --show-xref '{}'", file));
    // Group 1 is the object number, and the optional group lets both kinds of entry match: "12/0:
    // uncompressed; ..." gives 12.
    std::regex entry(R"((\d+)/\d+: (un)?compressed)");
    std::vector<std::uint32_t> listed;
    for (auto it = std::sregex_iterator(xref.begin(), xref.end(), entry); it != std::sregex_iterator(); ++it) {
      listed.push_back(static_cast<std::uint32_t>(std::stoul((*it)[1])));
    }
    // Without this, output that the pattern does not match would leave the loop below empty and
    // the test passing.
    ASSERT_FALSE(listed.empty());
    int streams = 0;
    for (std::uint32_t objid : listed) {
      auto object = (*doc)->getobj_shared(objid);
      ASSERT_TRUE(object.has_value()) << objid;
      const PDFStream* stream = (*object)->stream_if();
      // The object has been resolved by now; the limit of 40 per file applies to the stream
      // comparison, which runs a qpdf command each time.
      if (stream == nullptr || streams >= 40) continue;
      const PDFObject* filter = stream->get("Filter");
      // Streams without a /Filter, or with a different one, are left out and do not count towards
      // the 40.
      if (filter == nullptr || !filter->is_name("FlateDecode")) continue;
      ++streams;
      std::string expected =
          command_output(fmt::format("qpdf --show-object={} --filtered-stream-data '{}'", objid,
                                     file));
      EXPECT_EQ(testing::text_of(*(*doc)->decode_stream(*stream)), expected) << objid;
    }
    ++checked;
  }
  // Absent files are passed over above, so a run that found none is reported as skipped, not as
  // passed.
  if (checked == 0) GTEST_SKIP() << "no Debian documentation PDFs installed";
}

}  // namespace
}  // namespace kordune
