// kordune_objects [--] FILE: lists the indirect objects of a PDF by scanning the whole file for
// "N G obj" headers and parsing each object, then counts them by kind. It reads any bytes: a
// damaged object is listed as an error and the scan goes on. FILE "-" is standard input, read to
// its end; "--" ends the options (a FILE after it may start with a dash). A file that cannot be
// read gets a line saying why, and status 1. "-h" or "--help" prints the help to standard output
// (status 0). Ctrl-C, a closed pipe and a write that fails end the tool as command_line.h says.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "command_line.h"
#include "core/document/pdf_document.h"
#include "core/document/stream_data.h"
#include "core/parser/pdf_parser.h"

namespace {

using kordune::PDFObject;

struct Header {
  std::size_t start;  // first digit of the object number
  std::size_t body;   // just after "obj"
  std::uint32_t objid;
  std::uint32_t genno;
};

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool ends_word(char c) { return is_space(c) || std::string_view("()<>[]{}/%").find(c) != std::string_view::npos; }

// Walks back over the digits ending just before `end`; false when there are none or they do not
// fit 32 bits.
bool number_before(std::string_view data, std::size_t& end, std::uint32_t& value) {
  std::size_t begin = end;
  while (begin > 0 && is_digit(data[begin - 1])) --begin;
  if (begin == end || end - begin > 10) return false;
  std::uint64_t n = 0;
  std::from_chars(data.data() + begin, data.data() + end, n);
  if (n > UINT32_MAX) return false;
  value = static_cast<std::uint32_t>(n);
  end = begin;
  return true;
}

bool skip_spaces_back(std::string_view data, std::size_t& end) {
  const std::size_t before = end;
  while (end > 0 && is_space(data[end - 1])) --end;
  return end < before;
}

std::vector<Header> find_headers(std::string_view data) {
  std::vector<Header> headers;
  for (std::size_t at = data.find("obj"); at != std::string_view::npos; at = data.find("obj", at + 1)) {
    if (at + 3 < data.size() && !ends_word(data[at + 3])) continue;
    Header h{0, at + 3, 0, 0};
    std::size_t p = at;
    if (!skip_spaces_back(data, p) || !number_before(data, p, h.genno) ||
        !skip_spaces_back(data, p) || !number_before(data, p, h.objid)) {
      continue;
    }
    if (p > 0 && !ends_word(data[p - 1])) continue;
    h.start = p;
    headers.push_back(h);
  }
  return headers;
}

std::string describe_length(const PDFObject* length) {
  if (!length) return "Length ?";
  if (const std::int64_t* n = length->int_if()) return fmt::format("Length {}", *n);
  if (const kordune::PDFObjRef* ref = length->ref_if()) {
    return fmt::format("Length {} {} R", ref->objid, ref->genno);
  }
  return fmt::format("Length ({})", length->type_name());
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Where the body of a stream whose keyword ends at `after_keyword` ends, as the library reads it:
// a direct /Length counts only when "endstream" follows it; otherwise the body runs to the next
// "endstream" (the end of the file when there is none).
std::size_t stream_end(std::string_view data, std::size_t after_keyword, const PDFObject* length) {
  std::size_t body = after_keyword;
  if (body < data.size() && data[body] == '\r') ++body;
  if (body < data.size() && data[body] == '\n') ++body;
  const std::span<const std::uint8_t> file = bytes_of(data);
  if (const std::int64_t* n = length ? length->int_if() : nullptr;
      n && *n > 0 &&
      kordune::endstream_follows(file, body, static_cast<std::size_t>(*n), file.size(),
                                 kordune::WhiteSpaceRuns())) {
    return body + static_cast<std::size_t>(*n);
  }
  const std::optional<std::size_t> found = kordune::find_endstream(file.subspan(body));
  return found ? body + *found : data.size();
}

constexpr std::string_view kUsage = "usage: kordune_objects [--] FILE\n";

constexpr std::string_view kHelp =
    "\nLists the indirect objects of a PDF (FILE \"-\": standard input) by scanning the whole file\n"
    "for \"N G obj\" headers, one line each, then counts them by kind. Any bytes are read: a\n"
    "damaged object is listed as an error.\n"
    "\n"
    "  -h, --help   show this help and exit\n";

int usage(std::string_view reason) { return kordune_tools::usage_error(kUsage, reason); }

}  // namespace

int main(int argc, char** argv) {
  kordune_tools::start_tool("kordune_objects");
  std::vector<std::string> files;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_ended || arg == kordune_tools::kStdin || arg.empty() || arg[0] != '-') {
      files.emplace_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (kordune_tools::asks_for_help(arg)) {
      return kordune_tools::print_help(std::string(kUsage) + std::string(kHelp));
    } else {
      return usage(fmt::format("{}: unknown option", arg));
    }
  }
  if (files.empty()) return usage("no FILE given");
  if (files.size() > 1) return usage(fmt::format("one FILE only, got {}", files.size()));
  std::string bytes;
  if (std::string error; !kordune_tools::read_input(files[0], bytes, error)) {
    kordune_tools::note(fmt::format("{}: {}\n", files[0], error));
    return 1;
  }
  const std::string_view data = bytes;
  const std::vector<Header> headers = find_headers(data);
  std::map<std::string, std::size_t> counts;
  std::size_t skip_until = 0;  // the end of the last stream body: headers inside it are data
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const Header& h = headers[i];
    if (h.start < skip_until) continue;
    // An object ends where the next one starts, which keeps the whole scan linear.
    const std::size_t end = i + 1 < headers.size() ? headers[i + 1].start : data.size();
    kordune::PDFParser parser(data.substr(h.body, end - h.body));
    auto object = parser.parse_object();
    std::string kind, detail;
    if (!object) {
      kind = "error";
      detail = object.error().message();
    } else if (const kordune::Dict* dict = object->dict_if()) {
      kind = "dict";
      if (const PDFObject* type = dict->get("Type"); type && type->name_if()) detail = "/" + *type->name_if();
      std::string_view rest(reinterpret_cast<const char*>(parser.remaining().data()), parser.remaining().size());
      while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
      if (rest.starts_with("stream")) {
        kind = "stream";
        const PDFObject* length = dict->get("Length");
        detail += (detail.empty() ? "" : " ") + describe_length(length);
        skip_until = stream_end(data, static_cast<std::size_t>(rest.data() - data.data()) + 6, length);
      }
    } else {
      kind = object->type_name();
    }
    ++counts[kind];
    std::string line = fmt::format("{:>7} {:<5} {:<7} {}", h.objid, h.genno, kind, detail);
    line.erase(line.find_last_not_of(' ') + 1);
    if (!kordune_tools::write_output(line + "\n")) return kordune_tools::finish_output(0);
  }
  std::size_t total = 0;
  std::string summary;
  for (const auto& [kind, count] : counts) {
    total += count;
    summary += fmt::format("{}{} {}", summary.empty() ? "" : ", ", kind, count);
  }
  kordune_tools::write_output(fmt::format("{} objects{}{}\n", total, total ? ": " : "", summary));
  return kordune_tools::finish_output(0);
}
