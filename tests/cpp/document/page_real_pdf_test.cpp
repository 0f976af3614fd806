// Pages of real PDFs (the Debian documentation PDFs and qpdf rewrites of them: object streams,
// linearized, QDF, rotated, merged, encrypted) against what poppler's pdfinfo and qpdf report,
// through tools/compare_pages.py.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <unistd.h>

#include "core/document/page_index.h"
#include "core/document/page_tree.h"
#include "core/document/pdf_document.h"

namespace kordune {
namespace {

namespace fs = std::filesystem;

// One folder per process: runs of several builds' tests on one machine must not meet.
fs::path temp_folder(const std::string& name) {
  return fs::path(::testing::TempDir()) / fmt::format("{}-{}", name, getpid());
}

const char* const kSources[] = {
    "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
    "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
};

struct Variant {
  const char* name;
  std::string qpdf_options;  // empty: the file as shipped
  std::string password;
};

// Encrypted variants are written with a fixed /ID and fixed AES IVs so that each run reads the
// same bytes. Revision 6 draws a random file key whatever the options, so its variants keep no
// object streams, whose bodies are found by searching for "endstream".
const Variant kVariants[] = {
    {"original", "", ""},
    {"object-streams", "--object-streams=generate", ""},
    {"linearized", "--linearize", ""},
    {"qdf", "--qdf --object-streams=disable", ""},
    {"rotated", "--rotate=+90:1 --rotate=-90:2 --rotate=180:3", ""},
    {"aes256", "--object-streams=disable --encrypt user owner 256 --", "user"},
    {"aes256-owner", "--object-streams=disable --encrypt user owner 256 --", "owner"},
    {"aes256-no-user-password", "--object-streams=disable --encrypt '' owner 256 --", ""},
    {"aes128", "--object-streams=disable --static-id --static-aes-iv --encrypt user owner 128 --use-aes=y --", "user"},
    {"rc4-128", "--object-streams=disable --static-id --allow-weak-crypto --encrypt user owner 128 --use-aes=n --", "user"},
    {"rc4-40", "--object-streams=disable --static-id --allow-weak-crypto --encrypt user owner 40 --", "user"},
};

// Runs a shell command; its standard output, or nullopt when it fails.
std::optional<std::string> run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>/dev/null").c_str(), "r"),
                                             pclose);
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  if (pclose(pipe.release()) != 0) return std::nullopt;
  return out;
}

struct ReferencePage {
  int rot = 0;
  std::string media;
  std::string crop;
};

struct Reference {
  std::size_t count = 0;
  std::vector<ReferencePage> pages;
  // Per page: the label, "none" for a document without labels, "?" when not comparable.
  std::map<std::size_t, std::string> labels;
};

std::string unhex(const std::string& hex) {
  if (hex == "-") return "";
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::optional<Reference> reference(const std::string& path, const std::string& password) {
  auto out = run(fmt::format("python3 '{}/tools/compare_pages.py' '{}' --password '{}'",
                             KORDUNE_SOURCE_DIR, path, password));
  if (!out) return std::nullopt;
  Reference ref;
  std::istringstream lines(*out);
  std::string word;
  while (lines >> word) {
    if (word == "pages") {
      lines >> ref.count;
    } else if (word == "page") {
      std::size_t index;
      ReferencePage page;
      std::string rot, media, crop;
      lines >> index >> rot >> page.rot >> media;
      std::string n[8];
      lines >> n[0] >> n[1] >> n[2] >> n[3] >> crop >> n[4] >> n[5] >> n[6] >> n[7];
      page.media = fmt::format("{} {} {} {}", n[0], n[1], n[2], n[3]);
      page.crop = fmt::format("{} {} {} {}", n[4], n[5], n[6], n[7]);
      ref.pages.push_back(page);
    } else if (word == "label") {
      std::size_t index;
      std::string text;
      lines >> index >> text;
      ref.labels[index] = text == "none" || text == "?" ? text : unhex(text);
    }
  }
  return ref;
}

// pdfinfo's form of a box: corners ordered, two decimals.
std::string box_text(const Rect& box) {
  return fmt::format("{:.2f} {:.2f} {:.2f} {:.2f}", std::min(box.x0, box.x1),
                     std::min(box.y0, box.y1), std::max(box.x0, box.x1), std::max(box.y0, box.y1));
}

Rect normalised(const Rect& r) {
  return {std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)};
}

// Viewers show the crop box clipped to the media box.
Rect clipped(const Rect& crop, const Rect& media) {
  Rect c = normalised(crop);
  Rect m = normalised(media);
  return {std::max(c.x0, m.x0), std::max(c.y0, m.y0), std::min(c.x1, m.x1), std::min(c.y1, m.y1)};
}

void compare(const PDFDocument& doc, const Reference& ref, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(doc.page_index().len(), ref.count);
  EXPECT_EQ(doc.get_page_count(), ref.count);
  auto mediaboxes = doc.page_mediaboxes();
  ASSERT_TRUE(mediaboxes.has_value()) << mediaboxes.error().message();

  PageIterator pages = PDFPage::create_pages(doc);
  for (std::size_t i = 0; i < ref.count; ++i) {
    SCOPED_TRACE(fmt::format("page {}", i));
    auto page = pages.next();
    ASSERT_TRUE(page && page->has_value());
    const PDFPage& p = **page;
    EXPECT_EQ(box_text(*p.mediabox), ref.pages[i].media);
    EXPECT_EQ(box_text(clipped(*p.cropbox, *p.mediabox)), ref.pages[i].crop);
    EXPECT_EQ((p.rotate % 360 + 360) % 360, ref.pages[i].rot);
    EXPECT_EQ(box_text((*mediaboxes)[i]), ref.pages[i].media);

    const std::string& label = ref.labels.at(i);
    if (label == "none") {
      EXPECT_EQ(p.label, std::nullopt);
    } else if (label != "?") {
      EXPECT_EQ(p.label, label);
    }
    auto by_index = doc.get_page_cached(i);
    ASSERT_TRUE(by_index.has_value());
    EXPECT_EQ((*by_index)->pageid, p.pageid);
    EXPECT_EQ((*by_index)->label, p.label);
  }
  EXPECT_FALSE(pages.next().has_value());
}

TEST(PageRealPdfTest, MatchesPdfinfoAndQpdf) {
  if (!run("command -v pdfinfo && command -v qpdf && command -v python3")) {
    GTEST_SKIP() << "pdfinfo, qpdf or python3 is missing";
  }
  fs::path dir = temp_folder("kordune_page_real_pdf");
  fs::create_directories(dir);
  std::size_t compared = 0;
  for (const char* source : kSources) {
    if (!fs::exists(source)) continue;
    for (const Variant& variant : kVariants) {
      std::string path = source;
      if (!variant.qpdf_options.empty()) {
        path = (dir / fmt::format("{}-{}.pdf", fs::path(source).stem().string(), variant.name))
                   .string();
        // Exit status 3 means warnings only; the file is written either way.
        run(fmt::format("qpdf {} '{}' '{}'; test -s '{}'", variant.qpdf_options, source, path,
                        path));
        ASSERT_TRUE(fs::exists(path)) << variant.name;
      }
      std::string what = fmt::format("{} ({})", source, variant.name);
      auto ref = reference(path, variant.password);
      ASSERT_TRUE(ref.has_value()) << what;
      auto doc = PDFDocument::open_path(path, variant.password, PDFDocument::kCachingOnCapacity);
      ASSERT_TRUE(doc.has_value()) << what << ": " << doc.error().message();
      compare(**doc, *ref, what);
      ++compared;
    }
  }
  // Two merged documents: the ranges of both label trees in one.
  std::vector<std::string> present;
  for (const char* source : kSources) {
    if (fs::exists(source)) present.push_back(fmt::format("'{}'", source));
  }
  if (present.size() == 2) {
    std::string merged = (dir / "merged.pdf").string();
    run(fmt::format("qpdf --empty --pages {} {} -- '{}'", present[0], present[1], merged));
    auto ref = reference(merged, "");
    ASSERT_TRUE(ref.has_value());
    auto doc = PDFDocument::open_path(merged, "", PDFDocument::kCachingOnCapacity);
    ASSERT_TRUE(doc.has_value());
    compare(**doc, *ref, "merged");
    ++compared;
  }
  if (compared == 0) GTEST_SKIP() << "none of the documentation PDFs is installed";
  fs::remove_all(dir);
}

TEST(PageRealPdfTest, RelabelledQdfMatchesQpdf) {
  const char* source = kSources[1];
  if (!fs::exists(source) || !run("command -v pdfinfo && command -v qpdf && command -v fix-qdf")) {
    GTEST_SKIP() << "libtasn1.pdf, pdfinfo, qpdf or fix-qdf is missing";
  }
  fs::path dir = temp_folder("kordune_page_relabelled");
  fs::create_directories(dir);
  std::string qdf = (dir / "plain.qdf").string();
  std::string relabelled = (dir / "relabelled.pdf").string();
  run(fmt::format("qpdf --qdf --object-streams=disable '{}' '{}'", source, qdf));
  std::ifstream in(qdf, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = text.find("/PageLabels <<");
  std::size_t end = text.find("/PageMode", start);
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  // Roman numerals from 3, letters running past z, a UTF-16 prefix, a PDFDocEncoding prefix
  // (a bullet) and a prefix without numbers.
  text.replace(start, end - start,
               "/PageLabels << /Nums [ 0 << /S /R /St 3 >> 2 << /S /a /St 24 >> "
               "6 << /P <FEFF041F0440> /S /D /St 7 >> 8 << /P (\\200) /S /A >> "
               "30 << /P (x) /St 5 >> ] >>\n  ");
  std::ofstream(qdf, std::ios::binary) << text;
  ASSERT_TRUE(run(fmt::format("fix-qdf '{}' > '{}'", qdf, relabelled)));

  auto ref = reference(relabelled, "");
  ASSERT_TRUE(ref.has_value());
  EXPECT_EQ(ref->labels.at(0), "III");
  EXPECT_EQ(ref->labels.at(6), "\xD0\x9F\xD1\x80" "7");
  auto doc = PDFDocument::open_path(relabelled, "", PDFDocument::kCachingOnCapacity);
  ASSERT_TRUE(doc.has_value());
  compare(**doc, *ref, "relabelled");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kordune
