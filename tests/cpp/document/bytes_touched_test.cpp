// Work in proportion to the file: whatever shape a damaged or hostile file takes, opening it and
// reading its pages touch at most a fixed multiple of its bytes (PDFDocument::bytes_touched).
// Each shape repeats one structure beside another (streams sharing one /Length object, trailer
// keywords beside offsets that hold nothing, members of an object stream at one position, ...);
// a reader that pays one structure times the other touches far more at four times the size.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/document/pdf_document.h"
#include "document/document_test_util.h"
#include "document/written_objects.h"

namespace kordune {
namespace {

using testing::open_doc;
using testing::page_texts;

// Sound files touch about their size once (1.0 to 1.2 times, opening and reading every page);
// one that must be scanned about five times. Every shape below must stay within this multiple.
constexpr std::size_t kMaxBytesTouchedPerByte = 16;

const std::string kFont = "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>";
const std::string kHello = "BT /F1 12 Tf 72 700 Td (Hello world) Tj ET";

std::string page(int contents) {
  return fmt::format(
      "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents {} 0 R"
      "/Resources<</Font<</F1 5 0 R>>>>>>",
      contents);
}

std::string stream(const std::string& data) {
  return fmt::format("<</Length {}>>stream\n{}\nendstream", data.size(), data);
}

// A cross-reference table over `offsets` (object number -> offset), entries 0 to size - 1.
std::string table(const std::map<int, std::size_t>& offsets, int size) {
  std::string out = fmt::format("xref\n0 {}\n0000000000 65535 f \n", size);
  for (int n = 1; n < size; ++n) {
    auto it = offsets.find(n);
    out += it != offsets.end() ? fmt::format("{:010d} 00000 n \n", it->second)
                               : "0000000000 00001 f \n";
  }
  return out;
}

// A catalog, a page tree of one page saying Hello world and its font, objects 1 to 5 (with
// `replace` replacing some), in number order; `offsets` gets where each starts.
std::string head(std::map<int, std::size_t>& offsets, std::map<int, std::string> replace = {}) {
  std::map<int, std::string> objects = {{1, "<</Type/Catalog/Pages 2 0 R>>"},
                                        {2, "<</Type/Pages/Kids[3 0 R]/Count 1>>"},
                                        {3, page(4)},
                                        {4, stream(kHello)},
                                        {5, kFont}};
  for (auto& [n, body] : replace) objects[n] = body;
  std::string out = "%PDF-1.4\n";
  for (const auto& [n, body] : objects) {
    offsets[n] = out.size();
    out += fmt::format("{} 0 obj\n{}\nendobj\n", n, body);
  }
  return out;
}

std::string head() {
  std::map<int, std::size_t> offsets;
  return head(offsets);
}

std::string repeat(const std::string& unit, std::size_t times) {
  std::string out;
  out.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

const std::string kBrokenTail = "trailer\n<< /Root 1 0 R >>\nstartxref\n999999999\n%%EOF\n";

// ---- Streams, trailers and tables repeated together.

// Streams sharing /Length 9 0 R, object 9 a long string that never closes; scanned.
std::string length_ref(int n) {
  std::string out = head();
  for (int k = 0; k < n; ++k) {
    out += fmt::format("{} 0 obj\n<< /Length 9 0 R >>\nstream\nabc\nendstream\nendobj\n", 10 + k);
  }
  out += "9 0 obj\n(" + std::string(250 * n, 'x') + "\n";
  return out + kBrokenTail;
}

// "trailer" keywords, then a table whose entries point into a comment; no catalog named.
std::string trailer_walk(int n) {
  std::string out = head() + repeat("trailer<</Size 1>>\n", n);
  const std::size_t void_at = out.size();
  out += "%" + std::string(n, 'x') + "\n";
  const std::size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", n + 1);
  for (int k = 0; k < n; ++k) out += fmt::format("{:010d} 00000 n \n", void_at + 1 + k);
  return out + fmt::format("trailer\n<< /Size {} /Root 999 0 R >>\nstartxref\n{}\n%%EOF\n", n + 1,
                           xref);
}

// Object streams whose /Length names a string that never closes; a missing resource makes the
// reader build the index of object streams.
std::string failed_length(int n) {
  std::map<int, std::size_t> offsets;
  std::string out = head(
      offsets,
      {{3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Resources 6 0 R>>"}});
  offsets[9] = out.size();
  out += "9 0 obj\n(never closed ";
  for (int k = 0; k < n; ++k) {
    out += fmt::format(
        "{} 0 obj <</Type/ObjStm/N 1/First 4/Length 9 0 R>>stream\n100 0 \nendstream endobj\n",
        100 + k);
  }
  const std::size_t xref = out.size();
  out += table(offsets, 10);
  return out + fmt::format("trailer\n<</Size 10/Root 1 0 R>>\nstartxref\n{}\n%%EOF\n", xref);
}

// Streams whose direct /Length lands in one long run of blanks; scanned.
std::string blank_lengths(int n) {
  std::string out = head();
  const std::size_t per = 60;
  const std::size_t blank_start = out.size() + n * per + 10;
  for (int k = 0; k < n; ++k) {
    const std::string pre = fmt::format("{} 0 obj <</Length ", 100 + k);
    std::size_t length = 0;
    for (std::size_t width = 1; width < 9; ++width) {
      length = blank_start - (out.size() + pre.size() + width + 9);
      if (fmt::format("{}", length).size() == width) break;
    }
    out += pre + fmt::format("{}>>stream\nxx\nendstream endobj\n", length);
  }
  out += std::string(blank_start - out.size() + n * per, ' ');
  return out + "\n" + kBrokenTail;
}

// Cross-reference streams chained forward by /Prev, with no /Length and no "endstream".
std::string xref_stream_chain(int n) {
  std::map<int, std::size_t> offsets;
  std::string out = head(offsets);
  out.replace(5, 3, "1.5");
  std::string entries("\x00\x00\x00\x00\x00\xff\xff", 7);
  for (int k = 1; k <= 5; ++k) {
    const std::size_t at = offsets[k];
    entries += '\x01';
    for (int shift = 24; shift >= 0; shift -= 8) entries += static_cast<char>((at >> shift) & 0xFF);
    entries += std::string(2, '\0');
  }
  const auto section = [&](int k, std::optional<std::size_t> prev) {
    const std::string link = prev ? fmt::format("/Prev {:010d}", *prev) : std::string(16, ' ');
    return fmt::format("{} 0 obj <</Type/XRef/W[1 4 2]/Size 6/Root 1 0 R{}>>stream\n", 100 + k,
                       link) +
           entries + "\nendobj\n";
  };
  const std::size_t start = out.size();
  const std::size_t size = section(0, 0).size();
  for (int k = 0; k < n; ++k) {
    out += section(k, k + 1 < n ? std::optional<std::size_t>(start + (k + 1) * size)
                                : std::nullopt);
  }
  return out + fmt::format("startxref\n{}\n%%EOF\n", start);
}

// Update sections each placing object 5 anew; no trailer names a catalog.
std::string redefined(int n) {
  std::map<int, std::size_t> offsets;
  std::string out = head(offsets);
  std::size_t prev = out.size();
  out += table(offsets, 6) + "trailer\n<</Size 6>>\n";
  for (int k = 0; k < n; ++k) {
    const std::size_t at = out.size();
    out += "5 0 obj\n" + kFont + "\nendobj\n";
    const std::size_t xref = out.size();
    out += fmt::format("xref\n5 1\n{:010d} 00000 n \ntrailer\n<</Size 6/Prev {}>>\n", at, prev);
    prev = xref;
  }
  return out + fmt::format("startxref\n{}\n%%EOF\n", prev);
}

// An object stream whose members all give one position, where a string never closes; scanned,
// no catalog named.
std::string shared_member(int n) {
  std::string numbers;
  for (int k = 0; k < n; ++k) numbers += fmt::format("{} 0 ", 100 + k);
  const std::string data = numbers + "(" + std::string(numbers.size(), 'x');
  return head() +
         fmt::format("10 0 obj <</Type/ObjStm/N {}/First {}/Length {}>>stream\n{}\nendstream\n"
                     "endobj\n",
                     n, numbers.size(), data.size(), data) +
         "trailer<</Size 11>>\nstartxref\n999999999\n%%EOF\n";
}

// Pages whose entries all give one offset holding "7" and a long run of blanks.
std::string header_blanks(int n) {
  std::string kids = "3 0 R ";
  for (int k = 0; k < n; ++k) kids += fmt::format("{} 0 R ", 10 + k);
  std::map<int, std::size_t> offsets;
  std::string out = head(offsets, {{2, "<</Type/Pages/Kids[" + kids + "]/Count 1>>"}});
  const std::size_t shared = out.size();
  out += "7 " + std::string(8 * n, ' ') + "\n";
  for (int k = 0; k < n; ++k) offsets[10 + k] = shared;
  const std::size_t xref = out.size();
  out += table(offsets, 10 + n);
  return out +
         fmt::format("trailer\n<</Size {}/Root 1 0 R>>\nstartxref\n{}\n%%EOF\n", 10 + n, xref);
}

// ---- Headers, lengths and stream ends with long white space.

// One stream whose data show "5 0 obj" many times, then streams whose /Length is "5 0 R";
// scanned.
std::string length_candidates(int n) {
  std::string out = head() + "5 0 obj 3 endobj\n6 0 obj" + stream(repeat("5 0 obj\n", n)) +
                    " endobj\n";
  for (int k = 0; k < n; ++k) {
    out += fmt::format("{} 0 obj<</Length 5 0 R>>stream\nabc\nendstream endobj\n", 100 + k);
  }
  return out + kBrokenTail;
}

// Pages whose object headers hold 100 blanks between their parts, with or without a table.
std::string padded_pages(int n, bool with_table) {
  std::string kids;
  for (int i = 0; i < n; ++i) kids += fmt::format("{} 0 R ", 10 + 2 * i);
  testing::WrittenObjects objects = {
      {1, "<</Type/Catalog/Pages 2 0 R>>"},
      {2, fmt::format("<</Type/Pages/Kids[{}]/Count {}>>", kids, n)},
      {5, kFont}};
  for (int i = 0; i < n; ++i) {
    objects.emplace_back(10 + 2 * i, page(11 + 2 * i));
    objects.emplace_back(11 + 2 * i, stream(kHello));
  }
  return testing::write_objects(objects, with_table, [](int number) {
    return fmt::format("{} 0{}obj\n", number, std::string(100, ' '));
  });
}

// Streams whose direct /Length lands, each on another line, in one long stretch of comment
// lines; scanned.
std::string comment_lengths(int n) {
  std::string out = head();
  const std::size_t per = 60;
  const std::size_t comments_at = out.size() + n * per + 10;
  const std::string note = "% a note\n";
  for (int k = 0; k < n; ++k) {
    const std::string pre = fmt::format("{} 0 obj <</Length ", 100 + k);
    std::size_t length = 0;
    for (std::size_t width = 1; width < 9; ++width) {
      length = comments_at + k * note.size() - (out.size() + pre.size() + width + 9);
      if (fmt::format("{}", length).size() == width) break;
    }
    out += pre + fmt::format("{}>>stream\nxx\nendstream endobj\n", length);
  }
  out += std::string(comments_at - out.size(), ' ') + repeat(note, n * per / note.size());
  return out + "\n" + kBrokenTail;
}

// Entries of a table that all point into one comment line showing numbers, followed by a long
// stretch of comment lines.
std::string header_comments(int n) {
  std::string kids = "3 0 R ";
  for (int k = 0; k < n; ++k) kids += fmt::format("{} 0 R ", 10 + k);
  std::map<int, std::size_t> offsets;
  std::string out = head(offsets, {{2, "<</Type/Pages/Kids[" + kids + "]/Count 1>>"}});
  const std::size_t line = out.size();
  out += repeat("7 %", n) + "\n" + repeat("%\n", 4 * n) + "x\n";
  for (int k = 0; k < n; ++k) offsets[10 + k] = line + 3 * k;
  const std::size_t xref = out.size();
  out += table(offsets, 10 + n);
  return out +
         fmt::format("trailer\n<</Size {}/Root 1 0 R>>\nstartxref\n{}\n%%EOF\n", 10 + n, xref);
}

// ---- One recovery keyword repeated after a sound start.

std::string filler_after_head(const std::string& filler, bool resources_missing, bool no_root,
                              int n) {
  std::string out =
      "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
      "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
      "3 0 obj <</Type/Page/MediaBox[0 0 612 792]/Contents 4 0 R" +
      std::string(resources_missing ? "/Resources 99 0 R" : "/Resources<</Font<</F1 5 0 R>>>>") +
      ">> endobj\n4 0 obj <</Length 44>>stream\n" + kHello + "\nendstream endobj\n" +
      (no_root ? "trailer<<>>\n" : "trailer<</Root 1 0 R>>\n");
  return out + repeat(filler, n);
}

// ---- Extents of objects that never end.

// Pages whose content streams have a right /Length and no "endstream".
std::string no_endstream(int n) {
  std::map<int, std::size_t> offsets;
  std::string kids;
  for (int i = 0; i < n; ++i) kids += fmt::format("{} 0 R ", 10 + 2 * i);
  std::string out = "%PDF-1.7\n";
  const auto put = [&](int number, const std::string& body) {
    offsets[number] = out.size();
    out += fmt::format("{} 0 obj\n{}\nendobj\n", number, body);
  };
  put(1, "<< /Type /Catalog /Pages 2 0 R >>");
  put(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, n));
  put(5, kFont);
  for (int i = 0; i < n; ++i) {
    put(10 + 2 * i, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                                "/Resources << /Font << /F1 5 0 R >> >> /Contents {} 0 R >>",
                                11 + 2 * i));
    const std::string content =
        fmt::format("BT /F1 12 Tf 72 700 Td (Page {}) Tj ET\n", i) + repeat("0 0 m 1 1 l S\n", 20);
    put(11 + 2 * i, fmt::format("<< /Length {} >>\nstream\n{}{}", content.size(), content,
                                i == n - 1 ? "\nendstream" : ""));
  }
  const std::size_t xref = out.size();
  return out + table(offsets, 11 + 2 * n) +
         fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", 11 + 2 * n,
                     xref);
}

// Pages whose entries all give the offset of one string that never closes.
std::string same_offset(int n) {
  std::map<int, std::size_t> offsets;
  std::string kids;
  for (int i = 3; i < n + 3; ++i) kids += fmt::format("{} 0 R ", i);
  std::string out = "%PDF-1.7\n";
  offsets[1] = out.size();
  out += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  offsets[2] = out.size();
  out += fmt::format("2 0 obj\n<< /Type /Pages /Kids [{}] /Count {} >>\nendobj\n", kids, n);
  const std::size_t shared = out.size();
  out += "3 0 obj\n(" + std::string(20 * n, 'x') + "\n";
  for (int i = 3; i < n + 3; ++i) offsets[i] = shared;
  const std::size_t xref = out.size();
  return out + table(offsets, n + 3) +
         fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", n + 3, xref);
}

// Stream headers with no data end, then one long run of blanks; scanned.
std::string open_object_streams(int n) {
  std::string out = "%PDF-1.7\n";
  for (int i = 0; i < n; ++i) {
    out += fmt::format("{} 0 obj\n<< /Type /ObjStm /N 1 /First 4 >>\nstream\n", i + 1);
  }
  out += "1 0 " + std::string(std::size_t{1} << 18, ' ');
  return out + "\n" + kBrokenTail;
}

// Tables chained forward, each trailer's string holding the rest of the chain.
std::string nested_trailer_chain(int n) {
  const std::string head =
      "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n";
  const std::size_t unit =
      fmt::format("xref\n0 0\ntrailer\n<< /Root 1 0 R /Prev {:010d} /A (", 0).size();
  std::string out = head;
  for (int i = 0; i < n; ++i) {
    const std::size_t prev = i + 1 < n ? head.size() + (i + 1) * unit : 0;
    out += fmt::format("xref\n0 0\ntrailer\n<< /Root 1 0 R /Prev {:010d} /A (", prev);
  }
  out += repeat(")>>", n);
  return out + fmt::format("\nstartxref\n{}\n%%EOF\n", head.size());
}

// ---- One target that many referrers name.

// Table sections chained by /Prev, each naming one /XRefStm: an array (no stream) or, with
// `zeros`, a cross-reference stream of many entries after a run of zeros, each section naming
// its own offset in that run (the newest its start).
std::string shared_xref_stream(int n, bool zeros) {
  std::map<int, std::size_t> offsets;
  std::string out = head(offsets);
  const std::size_t run = out.size();
  if (zeros) out += std::string(n, '0');
  const std::size_t named = out.size();
  if (zeros) {
    std::string rows = std::string("\0\0\0\0\0\xff\xff", 7);
    for (int k = 1; k <= 5; ++k) {
      const auto at = static_cast<std::uint32_t>(offsets[k]);
      rows += std::string{'\x01', static_cast<char>(at >> 24), static_cast<char>(at >> 16),
                          static_cast<char>(at >> 8), static_cast<char>(at), '\0', '\0'};
    }
    for (int k = 0; k < 20 * n; ++k) rows += std::string("\x01\0\0\0\x01\0\0", 7);
    out += fmt::format("9 0 obj<</Type/XRef/W[1 4 2]/Size {}/Length {}>>stream\n", 6 + 20 * n,
                       rows.size()) +
           rows + "\nendstream\nendobj\n";
  } else {
    out += "9 0 obj\n[" + repeat("1 ", 50 * n) + "]\nendobj\n";
  }
  std::size_t prev = out.size();
  out += table(offsets, 6) + "trailer\n<</Size 6/Root 1 0 R>>\n";
  for (int k = 0; k < n; ++k) {
    const std::size_t at = out.size();
    out += fmt::format("xref\n0 0\ntrailer\n<</Size 6/Root 1 0 R/XRefStm {}/Prev {}>>\n",
                       zeros ? run + n - 1 - k : named, prev);
    prev = at;
  }
  return out + fmt::format("startxref\n{}\n%%EOF\n", prev);
}

// Pages sharing /Resources 10 0 R, the start of a chain of bare references longer than the
// object cache.
std::string shared_resources_chain(int n) {
  const int links = 1100 + 10 * n;
  const int first_page = 11 + links;
  std::map<int, std::size_t> offsets;
  std::string kids;
  for (int k = 0; k < n; ++k) kids += fmt::format("{} 0 R ", first_page + k);
  std::string out = head(offsets, {{2, fmt::format("<</Type/Pages/Kids[{}]/Count {}>>", kids, n)}});
  for (int k = 0; k < links; ++k) {
    offsets[10 + k] = out.size();
    out += fmt::format("{} 0 obj {} 0 R endobj\n", 10 + k, 11 + k);
  }
  offsets[10 + links] = out.size();
  out += fmt::format("{} 0 obj <</Font<</F1 5 0 R>>>> endobj\n", 10 + links);
  for (int k = 0; k < n; ++k) {
    offsets[first_page + k] = out.size();
    out += fmt::format(
        "{} 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R"
        "/Resources 10 0 R>>endobj\n",
        first_page + k);
  }
  const std::size_t xref = out.size();
  return out + table(offsets, first_page + n) +
         fmt::format("trailer\n<</Size {}/Root 1 0 R>>\nstartxref\n{}\n%%EOF\n", first_page + n,
                     xref);
}

// ---- Two elements of hostile files side by side, with entries into the stretch holding no
// header and a /Root naming nothing (the reader walks the offsets and searches the file).

std::string pair_with_void_table(const std::string& a, const std::string& b, int entries) {
  const std::string body = filler_after_head("", false, false, 0) + a + "\n" + b + "\n";
  const std::size_t from = body.size() - b.size() - 1;
  const std::size_t step = std::max<std::size_t>(1, b.size() / (entries + 1));
  std::string rows = "0000000000 65535 f \n";
  for (int k = 0; k < entries; ++k) rows += fmt::format("{:010d} 00000 n \n", from + 1 + k * step);
  return body + fmt::format("xref\n0 {}\n", entries + 1) + rows +
         fmt::format("trailer<</Size {}/Root 99999999 0 R>>\nstartxref\n{}\n%%EOF\n", entries + 1,
                     body.size());
}

struct Shape {
  const char* name;
  std::function<std::string(int)> make;
  int n;  // the smaller size; the larger is 4n
};

std::vector<Shape> shapes() {
  return {
      {"length ref", length_ref, 400},
      {"one /XRefStm that is no stream", [](int n) { return shared_xref_stream(n, false); }, 50},
      {"one /XRefStm through a run of zeros", [](int n) { return shared_xref_stream(n, true); },
       50},
      {"pages sharing a chain of /Resources", shared_resources_chain, 20},
      {"trailer walk", trailer_walk, 4000},
      {"failed length", failed_length, 300},
      {"blank lengths", blank_lengths, 200},
      {"xref stream chain", xref_stream_chain, 200},
      {"redefined", redefined, 1000},
      {"shared member", shared_member, 1500},
      {"header blanks", header_blanks, 500},
      {"length candidates", length_candidates, 1000},
      {"padded pages", [](int n) { return padded_pages(n, true); }, 300},
      {"padded pages, scanned", [](int n) { return padded_pages(n, false); }, 300},
      {"comment lengths", comment_lengths, 200},
      {"header comments", header_comments, 500},
      {"trailer filler", [](int n) { return filler_after_head("trailer<</A(", false, false, n); },
       5000},
      {"xref filler",
       [](int n) { return filler_after_head("9 0 obj<</Type/XRef/A(", false, false, n); }, 3000},
      {"objstm filler",
       [](int n) { return filler_after_head("9 0 obj<</Type/ObjStm/A(", true, false, n); }, 3000},
      {"catalog filler",
       [](int n) { return filler_after_head("9 0 obj<</Type/Catalog/A(", false, true, n); }, 3000},
      {"no endstream", no_endstream, 100},
      {"same offset", same_offset, 1000},
      {"open object streams", open_object_streams, 2000},
      {"nested trailer chain", nested_trailer_chain, 1000},
      {"trailers + objects",
       [](int n) {
         std::string objects;
         for (int i = 0; i < n; ++i) objects += fmt::format("{} 0 obj<</A 1>>endobj\n", 100 + i);
         return pair_with_void_table(repeat("trailer<</Size 1>>\n", n), objects, n);
       },
       2000},
      {"streams + long 9",
       [](int n) {
         std::string streams;
         for (int i = 0; i < n; ++i) {
           streams +=
               fmt::format("{} 0 obj<</Length 9 0 R>>stream\nabc\nendstream endobj\n", 100 + i);
         }
         return filler_after_head("", false, false, 0) + streams + "9 0 obj(" +
                std::string(50 * n, 'x') + "\n" + "trailer<<>>\nstartxref\n0\n%%EOF\n";
       },
       1000},
      {"members at one position + objects",
       [](int n) {
         std::string numbers;
         for (int k = 0; k < n; ++k) numbers += fmt::format("{} 0 ", 1001 + k);
         const std::string data = numbers + "(" + std::string(numbers.size(), 'x');
         std::string objects;
         for (int i = 0; i < n; ++i) objects += fmt::format("{} 0 obj<</A 1>>endobj\n", 5000 + i);
         return filler_after_head("", false, false, 0) +
                fmt::format("1000 0 obj<</Type/ObjStm/N {}/First {}/Length {}>>stream\n{}\n"
                            "endstream endobj\n",
                            n, numbers.size(), data.size(), data) +
                objects + "trailer<<>>\nstartxref\n0\n%%EOF\n";
       },
       1000},
  };
}

// Opens the file (when it opens) and reads every page's contents.
std::size_t bytes_touched_reading(const std::string& pdf) {
  auto doc = PDFDocument::new_from_bytes_with_cache(SharedBytes::copy_of(pdf), "", 1024);
  if (!doc) return 0;
  page_texts(**doc);
  return (*doc)->bytes_touched();
}

TEST(BytesTouchedTest, EveryShapeTouchesAFixedMultipleOfItsBytes) {
  for (const Shape& shape : shapes()) {
    for (int n : {shape.n, 4 * shape.n}) {
      const std::string pdf = shape.make(n);
      const std::size_t touched = bytes_touched_reading(pdf);
      EXPECT_LE(touched, kMaxBytesTouchedPerByte * pdf.size())
          << shape.name << " n=" << n << ": " << touched << " bytes touched for " << pdf.size();
    }
  }
}

TEST(BytesTouchedTest, SoundFilesAreCounted) {
  // The count covers what a sound file's reading needs: its table, trailer and objects.
  std::map<int, std::size_t> offsets;
  std::string pdf = head(offsets);
  const std::size_t xref = pdf.size();
  pdf += table(offsets, 6) +
         fmt::format("trailer\n<</Size 6/Root 1 0 R>>\nstartxref\n{}\n%%EOF\n", xref);
  const std::size_t touched = bytes_touched_reading(pdf);
  EXPECT_GE(touched, xref / 2);
  EXPECT_LE(touched, 4 * pdf.size());
}

}  // namespace
}  // namespace kordune
