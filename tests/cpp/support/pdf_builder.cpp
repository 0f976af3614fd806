/*
 * Builds PDF files in memory, noting the offset of each object as it is appended so that
 * cross-reference data can point at it. Objects go into one map for the whole file and another for
 * the current section, which end_section() empties. A build lists either the whole map in one
 * table, or the current section chained to earlier ones by /Prev, or everything in a
 * cross-reference stream. Members of object streams are held back until that last kind of build,
 * the only one that writes them.
 */
#include "support/pdf_builder.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>

namespace kordune::testing {

PdfBuilder::PdfBuilder(std::string_view version) {
  out_ = fmt::format("%PDF-{}\n%\xe2\xe3\xcf\xd3\n", version);
}

PdfBuilder& PdfBuilder::object(std::uint32_t num, std::string_view body, std::uint32_t gen) {
  // The offset must be taken before the append, while the size is still the position of the
  // header's first digit. A number used again replaces its entry, though the earlier bytes stay in
  // the file.
  entries_[num] = {out_.size(), gen};
  update_[num] = {out_.size(), gen};
  offsets_[num] = out_.size();
  out_ += fmt::format("{} {} obj\n{}\nendobj\n", num, gen, body);
  return *this;
}

PdfBuilder& PdfBuilder::stream(std::uint32_t num, std::string_view dict_entries,
                               std::string_view data, std::uint32_t gen) {
  // /Length counts the data alone, not the line end put before "endstream".
  std::string body = fmt::format("<< {} /Length {} >>\nstream\n", dict_entries, data.size());
  body.append(data);
  body += "\nendstream";
  return object(num, body, gen);
}

// These bytes get no entry, but they shift the offsets of every object added later.
PdfBuilder& PdfBuilder::raw(std::string_view bytes) {
  out_.append(bytes);
  return *this;
}

PdfBuilder& PdfBuilder::stream_member(std::uint32_t stream_num, std::uint32_t num,
                                      std::string_view body, std::uint32_t listed_as) {
  // `listed_as` goes into the object stream's own header, while the cross-reference entry uses
  // `num`, so the two can be made to disagree. Zero means they agree.
  members_[stream_num].push_back({num, std::string(body), listed_as != 0 ? listed_as : num});
  return *this;
}

std::string PdfBuilder::xref_table(
    const std::map<std::uint32_t, std::pair<std::size_t, std::uint32_t>>& entries,
    bool with_free_head) {
  std::string table = "xref\n";
  std::map<std::uint32_t, std::pair<std::size_t, std::uint32_t>> all = entries;
  auto it = all.begin();
  if (with_free_head) {
    // One run covers 0 to the highest number, with gaps written as free entries: objects 1 and 3
    // give "0 4", with 2 free. Each entry is exactly 20 bytes, line end included, as the format
    // requires.
    std::uint32_t size = all.empty() ? 1 : all.rbegin()->first + 1;
    table += fmt::format("0 {}\n0000000000 65535 f\r\n", size);
    for (std::uint32_t num = 1; num < size; ++num) {
      auto e = all.find(num);
      table += e == all.end() ? "0000000000 00000 f\r\n"
                              : fmt::format("{:010} {:05} n\r\n", e->second.first, e->second.second);
    }
    return table;
  }
  while (it != all.end()) {
    auto run_end = it;
    std::uint32_t count = 0;
    // Each run of consecutive numbers gets a heading of its own: 4, 5 and 9 give "4 2" and "9 1".
    while (run_end != all.end() && run_end->first == it->first + count) {
      ++run_end;
      ++count;
    }
    table += fmt::format("{} {}\n", it->first, count);
    for (; it != run_end; ++it) {
      table += fmt::format("{:010} {:05} n\r\n", it->second.first, it->second.second);
    }
  }
  return table;
}

std::string PdfBuilder::build(std::string_view trailer_entries) const {
  std::string file = out_;
  std::uint32_t size = entries_.empty() ? 1 : entries_.rbegin()->first + 1;
  std::size_t xref_offset = file.size();
  file += xref_table(entries_, true);
  file += fmt::format("trailer\n<< /Size {} {} >>\nstartxref\n{}\n%%EOF\n", size, trailer_entries,
                      xref_offset);
  return file;
}

std::string PdfBuilder::build_without_xref() const { return out_ + "%%EOF\n"; }

std::string PdfBuilder::section_trailer(std::string_view trailer_entries) const {
  // The size comes from all objects so far, not just the section's, because /Size covers the whole
  // file.
  std::uint32_t size = entries_.empty() ? 1 : entries_.rbegin()->first + 1;
  std::string prev = sections_.empty() ? "" : fmt::format(" /Prev {}", sections_.back());
  return fmt::format("trailer\n<< /Size {}{} {} >>\n", size, prev, trailer_entries);
}

PdfBuilder& PdfBuilder::end_section(std::string_view trailer_entries) {
  std::size_t offset = out_.size();
  // The trailer has to be made before this section's offset is stored, or its /Prev would point at
  // itself. The first section has no /Prev and gets the free head instead.
  out_ += xref_table(update_, sections_.empty()) + section_trailer(trailer_entries);
  sections_.push_back(offset);
  update_.clear();
  return *this;
}

std::string PdfBuilder::build_update(std::string_view trailer_entries) const {
  // Works on a copy of the output, so the builder can go on with further objects and sections.
  std::string file = out_;
  std::size_t offset = file.size();
  file += xref_table(update_, sections_.empty()) + section_trailer(trailer_entries);
  file += fmt::format("startxref\n{}\n%%EOF\n", offset);
  return file;
}

std::string PdfBuilder::build_with_xref_stream(std::string_view trailer_entries,
                                               const XRefStreamOptions& options) const {
  // The object streams and the cross-reference stream are added to this copy, which leaves the
  // builder free for another build.
  PdfBuilder copy = *this;
  // Type 2 entries: member -> (object stream, index).
  std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> in_streams;
  for (const auto& [stream_num, members] : members_) {
    std::string header;
    std::string bodies;
    for (std::uint32_t i = 0; i < members.size(); ++i) {
      // Offsets count from /First, the header's length. Members 5 and 6 with bodies "10" and
      // "<<>>" give "5 0 6 3 " and a /First of 8.
      header += fmt::format("{} {} ", members[i].listed_as, bodies.size());
      bodies += members[i].body + "\n";
      in_streams[members[i].num] = {stream_num, i};
    }
    std::string data = header + bodies + options.objstm_tail;
    std::string dict = fmt::format("/Type /ObjStm /N {} /First {} {}", members.size(),
                                   header.size(), options.objstm_entries);
    if (options.flate) {
      std::string filters;
      // The data are packed once per layer and the filter named as often, so two layers give an
      // array of two /FlateDecode.
      for (int layer = 0; layer < options.objstm_layers; ++layer) {
        data = deflate_text(data);
        filters += " /FlateDecode";
      }
      dict += options.objstm_layers == 1 ? " /Filter /FlateDecode"
                                         : fmt::format(" /Filter [{} ]", filters);
    }
    copy.stream(stream_num, dict, data);
  }
  std::uint32_t last = 0;
  if (!copy.entries_.empty()) last = copy.entries_.rbegin()->first;
  if (!in_streams.empty()) last = std::max(last, in_streams.rbegin()->first);
  std::uint32_t xref_num = options.xref_objid != 0 ? options.xref_objid : last + 1;
  // The maximum is needed because a chosen `xref_objid` may lie below the highest object or far
  // above it.
  std::uint32_t size = std::max(last, xref_num) + 1;
  std::size_t xref_offset = copy.out_.size();
  // Entered before the rows are made, so that the stream lists itself. The offset holds because
  // nothing is appended until the stream is written.
  copy.entries_[xref_num] = {xref_offset, 0};

  // Writes the highest byte first: 300 in two bytes is 1, 44. A width of 0 writes nothing, a value
  // too large loses its high bytes, and widths must not exceed 8, the bytes of the value.
  auto field = [](std::string& out, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  std::string data;
  for (std::uint32_t num = 0; num < size; ++num) {
    const auto& w = options.widths;
    // An object written directly wins over a member with the same number.
    if (auto e = copy.entries_.find(num); e != copy.entries_.end()) {
      field(data, 1, w[0]);
      field(data, e->second.first, w[1]);
      field(data, e->second.second, w[2]);
    } else if (auto m = in_streams.find(num); m != in_streams.end()) {
      field(data, 2, w[0]);
      field(data, m->second.first, w[1]);
      field(data, m->second.second, w[2]);
    } else {
      field(data, 0, w[0]);
      field(data, 0, w[1]);
      field(data, num == 0 ? 65535 : 0, w[2]);
    }
  }
  std::string dict = fmt::format("/Type /XRef /Size {} /W [{} {} {}] {}", size, options.widths[0],
                                 options.widths[1], options.widths[2], trailer_entries);
  if (options.flate) {
    data = deflate_text(data);
    dict += " /Filter /FlateDecode";
  }
  copy.stream(xref_num, dict, data);
  return copy.out_ + fmt::format("startxref\n{}\n%%EOF\n", xref_offset);
}

std::vector<std::uint8_t> to_bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string deflate_text(std::string_view data) {
  // The bound is the worst case for this length; compress() then sets `size` to the bytes really
  // written, and the rest is cut off.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size,
           reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()));
  out.resize(size);
  return out;
}

}  // namespace kordune::testing
