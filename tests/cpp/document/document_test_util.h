// Helpers shared by the document tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/object_header_scan.h"
#include "core/document/page_tree.h"
#include "core/document/pdf_document.h"
#include "core/document/pdf_page.h"
#include "support/pdf_builder.h"

namespace kordune::testing {

// Opens a document over a shared copy of `pdf`; fails the test when opening fails.
inline PDFDocument::Ptr open_doc(std::string_view pdf, std::size_t capacity = 1024) {
  auto doc = PDFDocument::new_from_bytes_with_cache(SharedBytes::copy_of(pdf), "", capacity);
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message());
  return doc ? *doc : nullptr;
}

// The bytes of a string, as the document layer reads them.
inline std::span<const std::uint8_t> span_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The object numbers of the headers the whole-file scan takes, in file order.
inline std::vector<std::uint32_t> scanned_objects(std::string_view file) {
  ObjectHeaderScan scan(span_of(file));
  std::vector<std::uint32_t> objects;
  for (const ObjectHeader& header : scan.headers()) objects.push_back(header.objid);
  return objects;
}

inline std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The decoded body of stream object `objid`, or "<error: ...>".
inline std::string stream_text(const PDFDocument& doc, std::uint32_t objid) {
  auto object = doc.getobj_shared(objid);
  if (!object) return "<error: " + object.error().message() + ">";
  const PDFStream* stream = (*object)->stream_if();
  if (stream == nullptr) return std::string("<not a stream: ") + (*object)->type_name() + ">";
  auto bytes = doc.decode_stream(*stream);
  return bytes ? text_of(*bytes) : "<error: " + bytes.error().message() + ">";
}

// The integer object `objid` or -1.
inline std::int64_t int_obj(const PDFDocument& doc, std::uint32_t objid) {
  auto object = doc.getobj_shared(objid);
  if (!object || !(*object)->int_if()) return -1;
  return *(*object)->int_if();
}

// The content text of each page the page iterator gives ("error" for a page that fails).
inline std::vector<std::string> page_texts(const PDFDocument& doc) {
  std::vector<std::string> texts;
  PageIterator pages = PDFPage::create_pages(doc);
  while (auto page = pages.next()) {
    if (!*page) {
      texts.push_back("error");
      continue;
    }
    std::string text;
    for (const auto& part : PDFPage::get_contents(**page, doc)) text += text_of(part);
    texts.push_back(text);
  }
  return texts;
}

// The string object `objid`, "<not found>" when the lookup finds no object, or another
// "<...>" text saying what the lookup gave instead.
inline std::string string_obj(const PDFDocument& doc, std::uint32_t objid) {
  auto object = doc.getobj_shared(objid);
  if (!object) {
    if (object.error().kind() == PdfError::Kind::ObjectNotFound) return "<not found>";
    return "<error: " + object.error().message() + ">";
  }
  const std::string* text = (*object)->string_if();
  return text ? *text : std::string("<not a string: ") + (*object)->type_name() + ">";
}

// Lower-case hex of the bytes.
inline std::string hex_of(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The number after the last "startxref" (0 when absent).
inline std::size_t find_startxref_offset(std::string_view pdf) {
  std::size_t at = pdf.rfind("startxref");
  if (at == std::string_view::npos) return 0;
  return static_cast<std::size_t>(std::strtoull(std::string(pdf.substr(at + 9, 24)).c_str(), nullptr, 10));
}

}  // namespace kordune::testing
