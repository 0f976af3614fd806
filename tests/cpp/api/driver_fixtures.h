// Documents for the driver tests: built with PdfBuilder (one content stream per page, Helvetica
// as /F1), and the real documents installed by Debian documentation packages; page sources
// with errors, and a page's text.
#pragma once

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/api/selected_pages.h"
#include "core/converter/text_converter.h"
#include "core/document/page_tree.h"
#include "core/document/pdf_document.h"
#include "support/pdf_builder.h"

namespace kordune::api_test {

// A document whose page i shows `contents[i]` (content stream text, e.g. "BT /F1 12 Tf ... ET")
// and has `entries[i]`, when given, as more entries of its dictionary (e.g. "/Rotate 90").
inline std::string pages_pdf(const std::vector<std::string>& contents,
                             const std::vector<std::string>& entries = {}) {
  testing::PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < contents.size(); ++i) kids += fmt::format("{} 0 R ", 4 + 2 * i);
  b.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} /Resources << /Font << /F1 3 0 R "
                          ">> >> /MediaBox [0 0 612 792] >>",
                          kids, contents.size()));
  b.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const auto page = static_cast<std::uint32_t>(4 + 2 * i);
    const std::string more = i < entries.size() && !entries[i].empty() ? " " + entries[i] : "";
    b.object(page, fmt::format("<< /Type /Page /Parent 2 0 R /Contents {} 0 R{} >>", page + 1,
                               more));
    b.stream(page + 1, "", contents[i]);
  }
  return b.build("/Root 1 0 R");
}

// A content stream showing `lines` lines of text at the top of a page.
inline std::string text_lines(const std::vector<std::string>& lines) {
  std::string content = "BT /F1 12 Tf 14 TL 72 720 Td ";
  for (const std::string& line : lines) content += fmt::format("({}) Tj T* ", line);
  return content + "ET";
}

// A document of `count` pages with a few numbered lines each, in two columns on every third.
inline std::string numbered_pages_pdf(std::size_t count) {
  std::vector<std::string> contents;
  for (std::size_t i = 0; i < count; ++i) {
    std::string content = text_lines({fmt::format("Page {} heading", i), "alpha beta gamma",
                                      fmt::format("line {} of text", i * 7)});
    if (i % 3 == 0) content += " BT /F1 10 Tf 320 500 Td (second column) Tj ET";
    contents.push_back(content);
  }
  return pages_pdf(contents);
}

inline PDFDocument::Ptr open_bytes(std::string_view pdf, std::string_view password = "") {
  const std::vector<std::uint8_t> bytes(pdf.begin(), pdf.end());
  auto doc = PDFDocument::new_with_cache(bytes, password, PDFDocument::kCachingOnCapacity);
  return doc ? *doc : nullptr;
}

// The page as the text converter renders it, form feed included.
inline std::string page_text(const LTPage& page) {
  TextConverter<StringWriter> converter(StringWriter(), "utf-8", 1, std::nullopt, false);
  converter.receive_layout(page);
  return converter.outfp().take();
}

// The document's pages, with the items numbered in `errors` replaced by errors.
inline PageSource pages_with_errors(const PDFDocument& doc, std::vector<std::size_t> errors) {
  auto pages = std::make_shared<PageIterator>(PDFPage::create_pages(doc));
  return [pages, errors, number = std::size_t{0}]() mutable -> std::optional<Result<PDFPage>> {
    std::optional<Result<PDFPage>> item = pages->next();
    if (!item) return item;
    const std::size_t n = number++;
    if (std::find(errors.begin(), errors.end(), n) != errors.end()) {
      return Result<PDFPage>(fail(PdfError::syntax_error("bad page")));
    }
    return item;
  };
}

// Real documents from Debian documentation packages; those not installed are left out.
inline std::vector<std::string> installed_documents() {
  const char* candidates[] = {
      "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
      "/usr/share/doc/texlive-doc/bibtex/base/btxdoc.pdf",
      "/usr/share/doc/texlive-doc/latex/ifplatform/ifplatform.pdf",
  };
  std::vector<std::string> found;
  for (const char* path : candidates) {
    if (std::filesystem::exists(path)) found.emplace_back(path);
  }
  const std::string fixture =
      std::string(KORDUNE_SOURCE_DIR) + "/tests/data/fonts/pdftex_type1.pdf";
  if (std::filesystem::exists(fixture)) found.push_back(fixture);
  return found;
}

// Pins the calling thread (and the threads it starts) to `cpus` CPUs of its current affinity
// for the object's life; default_thread_count() follows it.
class AffinityPin {
 public:
  explicit AffinityPin(int cpus) {
    sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &pinned);
        ++taken;
      }
    }
    sched_setaffinity(0, sizeof pinned, &pinned);
  }
  ~AffinityPin() { sched_setaffinity(0, sizeof saved_, &saved_); }
  AffinityPin(const AffinityPin&) = delete;
  AffinityPin& operator=(const AffinityPin&) = delete;

 private:
  cpu_set_t saved_;
};

}  // namespace kordune::api_test
