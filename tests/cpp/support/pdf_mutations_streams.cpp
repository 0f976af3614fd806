// The damages of PdfMutator that concern streams: words put into their data, lines that look
// like object headers between objects, keywords glued together, and attached files.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <span>

#include "support/byte_finds.h"
#include "support/line_start_reading.h"
#include "support/pdf_builder.h"
#include "support/pdf_mutations.h"

namespace kordune::testing {
namespace {

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// What looks like an object's end or a new object; {} is an object number.
constexpr std::array<std::string_view, 6> kDataWords = {
    "{} 0 obj", "{} 0 obj << >> endobj", "endobj", "endstream", "endstream endobj",
    "endobj\n{} 0 obj << >> endobj"};
// Lines that look like object headers, put between objects.
constexpr std::array<std::string_view, 3> kHeaderLines = {
    "{} 0 obj\n", "{} 0 obj << >> endobj\n", "{} 0 obj\n<< /Type /Page >>\nendobj\n"};
// Lines an editor adds to a page's content.
constexpr std::array<std::string_view, 2> kAddedLines = {
    "0 0 m 100 100 l S", "BT /F1 12 Tf 72 500 Td (added line) Tj ET"};

// The digits of the direct /Length of the stream whose data start at `data` (position, count);
// nothing when its /Length is a reference or is not found.
std::optional<std::pair<std::size_t, std::size_t>> direct_length(const std::string& file,
                                                                  std::size_t data) {
  const std::size_t header = file.rfind("obj", data);
  for (std::size_t key = file.rfind("/Length", data); key != std::string::npos && key > 0;
       key = file.rfind("/Length", key - 1)) {
    if (header != std::string::npos && key < header) return std::nullopt;
    std::size_t pos = key + 7;
    if (pos < file.size() && std::isalnum(static_cast<unsigned char>(file[pos]))) continue;
    while (pos < data && is_pdf_blank(file[pos])) ++pos;
    std::size_t end = pos;
    while (end < data && std::isdigit(static_cast<unsigned char>(file[end]))) ++end;
    if (end == pos) return std::nullopt;
    std::size_t after = end;
    while (after < data && is_pdf_blank(file[after])) ++after;
    if (after < data && std::isdigit(static_cast<unsigned char>(file[after]))) return std::nullopt;
    return std::make_pair(pos, end - pos);
  }
  return std::nullopt;
}

// The data of the files attached so far, where they are in the copy.
std::vector<std::pair<std::size_t, std::size_t>> attached_data(const EditedCopy& copy) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (std::size_t k = 0; k < copy.edits().size(); ++k) {
    const Edit& edit = copy.edits()[k];
    if (edit.data_end <= edit.data_begin) continue;
    const auto first = copy.to_copy(edit.data_begin, k);
    const auto last = copy.to_copy(edit.data_end - 1, k);
    if (first && last) ranges.emplace_back(*first, *last + 1);
  }
  return ranges;
}

// Positions just past an "endobj" line outside every stream's data (those whose /Length lands,
// and the files attached so far, whatever their /Length says).
std::vector<std::size_t> between_objects(const EditedCopy& copy, const LineStartReading& reading) {
  const std::string& file = copy.text();
  const std::vector<std::pair<std::size_t, std::size_t>> attached = attached_data(copy);
  std::vector<std::size_t> places;
  for (std::size_t at : occurrences(file, "endobj")) {
    std::size_t after = at + 6;
    if (after >= file.size() || !is_line_end(file[after]) || reading.in_landed_data(at)) continue;
    if (std::any_of(attached.begin(), attached.end(),
                    [at](const auto& r) { return r.first <= at && at < r.second; })) {
      continue;
    }
    while (after < file.size() && is_line_end(file[after])) ++after;
    places.push_back(after);
  }
  return places;
}

// A small PDF of its own, numbered from `first`, whose pages show "Inner Text 1", ...
std::string guest_file(std::uint32_t first, std::size_t pages) {
  PdfBuilder guest("1.4");
  std::string kids;
  for (std::size_t k = 0; k < pages; ++k) kids += fmt::format("{} 0 R ", first + 3 + 2 * k);
  guest.object(first, fmt::format("<</Type/Catalog/Pages {} 0 R>>", first + 1))
      .object(first + 1, fmt::format("<</Type/Pages/Kids[{}]/Count {}>>", kids, pages))
      .object(first + 2, "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>");
  for (std::size_t k = 0; k < pages; ++k) {
    const auto page = static_cast<std::uint32_t>(first + 3 + 2 * k);
    guest
        .object(page, fmt::format("<</Type/Page/Parent {} 0 R/MediaBox[0 0 612 792]"
                                  "/Resources<</Font<</F1 {} 0 R>>>>/Contents {} 0 R>>",
                                  first + 1, first + 2, page + 1))
        .stream(page + 1, "", fmt::format("BT /F1 12 Tf 72 700 Td (Inner Text {}) Tj ET", k + 1));
  }
  return guest.build(fmt::format("/Root {} 0 R", first));
}

}  // namespace

std::string PdfMutator::damage(std::string_view original) {
  copy_ = EditedCopy(original);
  damages_.clear();
  const std::size_t count = 1 + below(2);
  for (std::size_t k = 0; k < count && !copy_.text().empty(); ++k) {
    switch (below(8)) {
      case 0: ordinary_damage(); break;
      case 1:
      case 2: words_in_data(); break;
      case 3: header_between_objects(); break;
      case 4: glue_stream_to_data(); break;
      case 5: glue_endstream_to_endobj(); break;
      default: attach_file(); break;
    }
  }
  return copy_.text();
}

std::uint32_t PdfMutator::header_number(bool own) {
  const LineStartReading reading = read_line_starts(bytes_of(copy_.text()));
  if (own && !reading.objects.empty()) return reading.objects[below(reading.objects.size())].objid;
  std::uint32_t top = 0;
  for (const WholeObject& object : reading.objects) top = std::max(top, object.objid);
  return top + 1 + static_cast<std::uint32_t>(below(100));
}

void PdfMutator::words_in_data() {
  const std::string& file = copy_.text();
  std::vector<std::pair<std::size_t, std::size_t>> streams;
  for (const auto& range : read_line_starts(bytes_of(file)).landed_data) {
    if (range.second - range.first >= 2) streams.push_back(range);
  }
  if (streams.empty()) return insert_stray();
  const auto [begin, end] = streams[below(streams.size())];
  // Inside the data, after a blank where there is one, and before the last byte that is no
  // blank (data that go on only with blanks after an "endstream" would end there).
  std::size_t last = end - 1;
  while (last > begin && is_pdf_blank(file[last])) --last;
  if (last == begin) return insert_stray();
  std::vector<std::size_t> places;
  for (std::size_t q = begin + 1; q <= last; ++q) {
    if (is_pdf_blank(file[q - 1])) places.push_back(q);
  }
  const std::size_t at =
      places.empty() ? begin + 1 + below(last - begin) : places[below(places.size())];
  const std::size_t choice = below(kDataWords.size() + kAddedLines.size());
  std::string text;
  std::string words;
  if (choice >= kDataWords.size()) {
    words = kAddedLines[choice - kDataWords.size()];
    text = fmt::format("\n{}\n", words);
  } else {
    words = fmt::format(fmt::runtime(kDataWords[choice]), header_number(below(2) == 0));
    switch (below(3)) {
      case 0: text = fmt::format("\n(c\n{}\n) Tj\n", words); break;
      case 1: {
        std::string line = words;
        std::replace(line.begin(), line.end(), '\n', ' ');
        text = fmt::format("\n% {}\n", line);
        break;
      }
      default: text = fmt::format("\n{}\n", words); break;
    }
  }
  edit(at, 0, text,
       fmt::format("in-data: {:?} put into the data {}..{} at {}", text, begin, end, at));
  // The writer may set /Length to the new size, or to a wrong one; else it is left stale.
  const std::size_t length_case = below(4);
  if (length_case >= 2) return;
  if (const auto length = direct_length(copy_.text(), begin)) {
    const std::size_t size = length_case == 0 ? end - begin + text.size() : (end - begin) / 2;
    edit(length->first, length->second, std::to_string(size),
         fmt::format("length: /Length at {} set to {}", length->first, size));
  }
}

void PdfMutator::header_between_objects() {
  const std::string& file = copy_.text();
  const std::vector<std::size_t> places = between_objects(copy_, read_line_starts(bytes_of(file)));
  if (places.empty()) return insert_stray();
  const std::size_t at = places[below(places.size())];
  const std::string_view form = kHeaderLines[below(kHeaderLines.size())];
  const std::string text = fmt::format(fmt::runtime(form), header_number(below(2) == 0));
  edit(at, 0, text, fmt::format("header-line: {:?} put between objects at {}", text, at));
}

void PdfMutator::glue_stream_to_data() {
  const std::string& file = copy_.text();
  std::vector<std::pair<std::size_t, std::size_t>> places;  // the line end after "stream"
  for (std::size_t at : occurrences(file, "stream")) {
    if (at >= 3 && file.compare(at - 3, 3, "end") == 0) continue;
    std::size_t before = at;
    while (before > 0 && is_pdf_blank(file[before - 1])) --before;
    if (before < 2 || file.compare(before - 2, 2, ">>") != 0) continue;
    const std::size_t eol = at + 6;
    std::size_t n = 0;
    if (eol < file.size() && file[eol] == '\r') ++n;
    if (eol + n < file.size() && file[eol + n] == '\n') ++n;
    // Data that start with a line end would lose it to the keyword.
    if (n == 0 || eol + n >= file.size() || is_line_end(file[eol + n])) continue;
    places.emplace_back(eol, n);
  }
  if (places.empty()) return insert_stray();
  const auto [eol, n] = places[below(places.size())];
  edit(eol, n, "", fmt::format("glued: \"stream\" at {} glued to its data", eol - 6));
}

void PdfMutator::glue_endstream_to_endobj() {
  const std::string& file = copy_.text();
  std::vector<std::pair<std::size_t, std::size_t>> places;  // the blanks between the two
  for (std::size_t at : occurrences(file, "endstream")) {
    const std::size_t after = at + 9;
    std::size_t next = after;
    while (next < file.size() && is_pdf_blank(file[next])) ++next;
    if (next > after && file.compare(next, 6, "endobj") == 0) {
      places.emplace_back(after, next - after);
    }
  }
  if (places.empty()) return insert_stray();
  const auto [after, n] = places[below(places.size())];
  edit(after, n, "", fmt::format("glued: \"endstream\" at {} glued to \"endobj\"", after - 9));
}

void PdfMutator::attach_file() {
  const std::string& file = copy_.text();
  const LineStartReading reading = read_line_starts(bytes_of(file));
  std::uint32_t top = 0;
  for (const WholeObject& object : reading.objects) top = std::max(top, object.objid);
  const bool repeats = below(2) == 0;
  const std::uint32_t host = top + 1;
  const std::string inner = guest_file(repeats ? 1 : host + 1, 1 + below(2));
  std::size_t length = inner.size();
  switch (below(5)) {
    case 0: length = 100; break;
    case 1: length = inner.size() / 2; break;
    case 2: length = inner.size() + 1 + below(40); break;
    default: break;
  }
  const bool glued = below(3) == 0;
  const std::string head =
      fmt::format("{} 0 obj\n<</Type/EmbeddedFile/Length {}>>\nstream\n", host, length);
  const std::string text =
      head + inner + (glued ? "\nendstreamendobj\n" : "\nendstream\nendobj\n");
  // Before the last cross-reference section (where startxref points), between objects, or
  // after the end of the file.
  std::size_t at = file.size();
  const std::vector<std::size_t> places = between_objects(copy_, reading);
  const std::vector<std::pair<std::size_t, std::size_t>> attached = attached_data(copy_);
  switch (below(3)) {
    case 0: {
      // The file's own startxref, not one of a file attached before.
      const auto in_data = [&](std::size_t pos) {
        return reading.in_landed_data(pos) ||
               std::any_of(attached.begin(), attached.end(),
                           [pos](const auto& r) { return r.first <= pos && pos < r.second; });
      };
      std::size_t key = file.rfind("startxref");
      while (key != std::string::npos && key > 0 && in_data(key)) {
        key = file.rfind("startxref", key - 1);
      }
      const std::size_t offset = key == std::string::npos || in_data(key)
                                     ? 0
                                     : std::strtoull(file.c_str() + key + 9, nullptr, 10);
      if (offset > 0 && offset < file.size() && is_line_end(file[offset - 1]) && !in_data(offset)) {
        at = offset;
      }
      break;
    }
    case 1:
      if (!places.empty()) at = places[below(places.size())];
      break;
    default: break;
  }
  const std::size_t number = edit(
      at, 0, text,
      fmt::format("attached: a PDF numbered from {} in object {} (/Length {} of {}{}) at {}",
                  repeats ? 1 : host + 1, host, length, inner.size(),
                  glued ? ", endstreamendobj" : "", at));
  copy_.mark_data(number, head.size(), head.size() + inner.size());
}

}  // namespace kordune::testing
