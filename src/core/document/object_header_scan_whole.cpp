// The objects of a scanned file that no stream's data may take whole: an "endstream" that would
// end a stream whose /Length is wrong after such an object ends nothing (object_header_scan.h).
// An object is one when a plain reading of the file gets it whole: its header begins a line, its
// value parses, and its "endobj" comes before the next header that begins a line. Only the one
// header of its number is: a file held in another's stream (an attached PDF) repeats the numbers
// of the file around it, whose own objects stand for them.
#include <algorithm>

#include "core/document/byte_search.h"
#include "core/document/object_header_scan_builder.h"
#include "core/parser/blank_bytes.h"
#include "core/parser/pdf_parser.h"
#include "core/parser/ps_base_parser.h"

namespace kordune {

bool ObjectHeaderScan::Builder::begins_line(std::size_t i) const {
  const std::size_t at = found_[i].start;
  return at == 0 || is_line_end(data_[at - 1]);
}

bool ObjectHeaderScan::Builder::whole_at_line_start(std::size_t i) {
  if (!begins_line(i) || all_found_[found_[i].objid].size() != 1) return false;
  if (next_line_start_.empty()) {
    // Each header's next one that begins a line, from the last header back: one pass.
    next_line_start_.resize(found_.size());
    std::size_t next = data_.size();
    for (std::size_t k = found_.size(); k-- > 0;) {
      next_line_start_[k] = next;
      if (begins_line(k)) next = found_[k].start;
    }
  }
  const std::size_t end = next_line_start_[i];
  const std::span<const std::uint8_t> bytes = data_.subspan(found_[i].end, end - found_[i].end);
  PDFParser parser(bytes);
  Result<PDFObject> value = parser.parse_object();
  scan_.touched_ += parser.tell();
  if (!value) return false;
  std::size_t value_size = parser.tell();
  if (value->int_if() != nullptr) {
    // The parser read ahead for "N G R": the number alone is the value.
    PSBaseParser number(bytes);
    TokenView token;
    (void)number.scan(token);
    value_size = number.tell();
  }
  find_keywords();
  auto endobj = std::lower_bound(endobjs_.begin(), endobjs_.end(), found_[i].end + value_size);
  return endobj != endobjs_.end() && *endobj < end;
}

}  // namespace kordune
