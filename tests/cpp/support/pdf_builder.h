// PdfBuilder: writes small PDF files for tests, computing offsets, /Length, the cross-reference
// data and startxref, so fixtures stay readable in test code.
//
//   std::string pdf = PdfBuilder()
//       .object(1, "<< /Type /Catalog /Pages 2 0 R >>")
//       .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
//       .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
//       .stream(4, "", "BT /F1 12 Tf (Hi) Tj ET")
//       .build("/Root 1 0 R");
//
// Besides the classic table of build(), a file can end in a cross-reference stream with some
// objects stored in object streams (stream_member, build_with_xref_stream), and can grow by
// incremental updates (end_section, then more objects, then build_update).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kordune::testing {

struct XRefStreamOptions {
  // The object number of the cross-reference stream; 0 picks the next free number.
  std::uint32_t xref_objid = 0;
  // Deflate the cross-reference stream and the object streams.
  bool flate = false;
  // Field widths of the entries (type, offset or stream number, generation or index).
  int widths[3] = {1, 4, 2};
  // With flate: the FlateDecode layers of the object streams.
  int objstm_layers = 1;
  // Bytes added to every object stream after its last member (blanks, a decompression bomb).
  std::string objstm_tail;
  // Entries written into every object stream's dictionary after its /N and /First (a key given
  // again replaces them).
  std::string objstm_entries;
};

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
  // Object `num` stored in object stream `stream_num`, which build_with_xref_stream writes. The
  // stream's header lists it as object `listed_as` when that is not 0 (a damaged stream).
  PdfBuilder& stream_member(std::uint32_t stream_num, std::uint32_t num, std::string_view body,
                            std::uint32_t listed_as = 0);

  // The file: header, objects, a classic xref table, trailer (with /Size added) and startxref.
  std::string build(std::string_view trailer_entries) const;
  // The file without any xref table or trailer (as a truncated or table-less file would be).
  std::string build_without_xref() const;
  // The file ending in a cross-reference stream (object streams written just before it); the
  // stream dictionary gets /Type /XRef, /Size, /W and the trailer entries.
  std::string build_with_xref_stream(std::string_view trailer_entries,
                                     const XRefStreamOptions& options = {}) const;

  // Incremental updates: end_section writes a classic table for the objects written since the
  // previous section (with /Prev to it); build_update finishes the file the same way, ending in
  // startxref. Objects written after a section replace earlier ones of the same number.
  PdfBuilder& end_section(std::string_view trailer_entries);
  std::string build_update(std::string_view trailer_entries) const;

  // The byte offset where object `num` starts in the built file (its latest version).
  std::size_t offset_of(std::uint32_t num) const { return offsets_.at(num); }
  // Offset of the last section written by end_section.
  std::size_t last_section_offset() const { return sections_.back(); }
  std::size_t size() const { return out_.size(); }

 private:
  // A classic table for `entries` (grouped into subsections of consecutive numbers).
  static std::string xref_table(const std::map<std::uint32_t, std::pair<std::size_t, std::uint32_t>>& entries,
                                bool with_free_head);
  std::string section_trailer(std::string_view trailer_entries) const;

  std::string out_;
  std::map<std::uint32_t, std::pair<std::size_t, std::uint32_t>> entries_;  // num -> (offset, gen)
  std::map<std::uint32_t, std::pair<std::size_t, std::uint32_t>> update_;   // since the last section
  std::map<std::uint32_t, std::size_t> offsets_;
  struct Member {
    std::uint32_t num;
    std::string body;
    std::uint32_t listed_as;
  };
  std::map<std::uint32_t, std::vector<Member>> members_;
  std::vector<std::size_t> sections_;
};

// The file as bytes (for APIs that take unsigned bytes).
std::vector<std::uint8_t> to_bytes(std::string_view text);

// zlib-deflated bytes of `data`.
std::string deflate_text(std::string_view data);

}  // namespace kordune::testing
