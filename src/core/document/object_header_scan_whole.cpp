// The objects of a scanned file that no stream's data may take whole: an "endstream" that would
// end a stream whose /Length is wrong after such an object ends nothing (object_header_scan.h).
// An object is one when a plain reading of the file gets it whole: its header begins a line, its
// value parses, and its "endobj" comes before the next header that begins a line. Only the one
// header of its number is: a file held in another's stream (an attached PDF) repeats the numbers
// of the file around it, whose own objects stand for them.
#include <algorithm>

#include "core/document/object_header_scan_builder.h"
#include "core/parser/blank_bytes.h"

namespace kordune {

bool ObjectHeaderScan::Builder::begins_line(std::size_t i) const {
  const std::size_t at = found_[i].start;
  return at == 0 || is_line_end(data_[at - 1]);
}

bool ObjectHeaderScan::Builder::whole_at_line_start(std::size_t i) {
  if (!begins_line(i) || all_found_.at(found_[i].objid).size() != 1) return false;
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
  const std::optional<std::size_t> size = value_size(i, end);
  if (!size) return false;
  find_keywords();
  auto endobj = std::lower_bound(endobjs_.begin(), endobjs_.end(), found_[i].end + *size);
  return endobj != endobjs_.end() && *endobj < end;
}

}  // namespace kordune
