#include "support/pdf_builder.h"

#include <fmt/format.h>

namespace kordune::testing {

PdfBuilder::PdfBuilder(std::string_view version) {
  out_ = fmt::format("%PDF-{}\n%\xe2\xe3\xcf\xd3\n", version);
}

PdfBuilder& PdfBuilder::object(std::uint32_t num, std::string_view body, std::uint32_t gen) {
  entries_[num] = {out_.size(), gen};
  offsets_[num] = out_.size();
  out_ += fmt::format("{} {} obj\n{}\nendobj\n", num, gen, body);
  return *this;
}

PdfBuilder& PdfBuilder::stream(std::uint32_t num, std::string_view dict_entries,
                               std::string_view data, std::uint32_t gen) {
  std::string body = fmt::format("<< {} /Length {} >>\nstream\n", dict_entries, data.size());
  body.append(data);
  body += "\nendstream";
  return object(num, body, gen);
}

PdfBuilder& PdfBuilder::raw(std::string_view bytes) {
  out_.append(bytes);
  return *this;
}

std::string PdfBuilder::build(std::string_view trailer_entries) const {
  std::string file = out_;
  std::uint32_t size = entries_.empty() ? 1 : entries_.rbegin()->first + 1;
  std::size_t xref_offset = file.size();
  file += fmt::format("xref\n0 {}\n", size);
  file += "0000000000 65535 f\r\n";
  for (std::uint32_t num = 1; num < size; ++num) {
    auto it = entries_.find(num);
    if (it == entries_.end()) {
      file += "0000000000 00000 f\r\n";
    } else {
      file += fmt::format("{:010} {:05} n\r\n", it->second.first, it->second.second);
    }
  }
  file += fmt::format("trailer\n<< /Size {} {} >>\nstartxref\n{}\n%%EOF\n", size, trailer_entries,
                      xref_offset);
  return file;
}

std::string PdfBuilder::build_without_xref() const { return out_ + "%%EOF\n"; }

std::vector<std::uint8_t> to_bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace kordune::testing
