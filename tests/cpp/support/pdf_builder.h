// PdfBuilder: writes small PDF files for tests, computing offsets, /Length, the cross-reference
// table and startxref, so fixtures stay readable in test code.
//
//   std::string pdf = PdfBuilder()
//       .object(1, "<< /Type /Catalog /Pages 2 0 R >>")
//       .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
//       .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
//       .stream(4, "", "BT /F1 12 Tf (Hi) Tj ET")
//       .build("/Root 1 0 R");
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kordune::testing {

class PdfBuilder {
 public:
  explicit PdfBuilder(std::string_view version = "1.7");

  // "num gen obj\n" body "\nendobj\n".
  PdfBuilder& object(std::uint32_t num, std::string_view body, std::uint32_t gen = 0);
  // A stream object; `dict_entries` is the dictionary's inside without << >>; /Length is added.
  PdfBuilder& stream(std::uint32_t num, std::string_view dict_entries, std::string_view data,
                     std::uint32_t gen = 0);
  // Bytes written as they are where the next object would go (damage, comments, junk).
  PdfBuilder& raw(std::string_view bytes);

  // The file: header, objects, a classic xref table, trailer (with /Size added) and startxref.
  std::string build(std::string_view trailer_entries) const;
  // The file without any xref table or trailer (as a truncated or table-less file would be).
  std::string build_without_xref() const;

  // The byte offset where object `num` starts in the built file.
  std::size_t offset_of(std::uint32_t num) const { return offsets_.at(num); }
  std::size_t size() const { return out_.size(); }

 private:
  std::string out_;
  std::map<std::uint32_t, std::pair<std::size_t, std::uint32_t>> entries_;  // num -> (offset, gen)
  std::map<std::uint32_t, std::size_t> offsets_;
};

// The file as bytes (for APIs that take unsigned bytes).
std::vector<std::uint8_t> to_bytes(std::string_view text);

}  // namespace kordune::testing
