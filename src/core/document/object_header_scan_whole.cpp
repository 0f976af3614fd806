// How a plain reading of a scanned file gets an object: whether its value parses and what
// follows it. A stream whose /Length does not land ends only where the file goes on with such an
// object (object_header_scan_ends.cpp).
#include <algorithm>

#include "core/document/byte_search.h"
#include "core/document/object_header_scan_builder.h"
#include "core/document/stream_data.h"
#include "core/parser/blank_bytes.h"

namespace kordune {

bool ObjectHeaderScan::Builder::begins_line(std::size_t i) const {
  return begins_line_at(found_[i].start);
}

bool ObjectHeaderScan::Builder::begins_line_at(std::size_t at) const {
  return at == 0 || (at <= data_.size() && is_line_end(data_[at - 1]));
}

// As the plainest reading of the file gets it: its header begins a line, its value parses, and
// its "endobj" comes before the next header that begins a line.
bool ObjectHeaderScan::Builder::whole_on_its_lines(std::size_t i) {
  if (!begins_line(i)) return false;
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
  const std::vector<std::size_t>& endobjs = keywords_.endobjs;
  auto endobj = std::lower_bound(endobjs.begin(), endobjs.end(), found_[i].end + *size);
  return endobj != endobjs.end() && *endobj < end;
}

const ObjectHeaderScan::Builder::Plain& ObjectHeaderScan::Builder::plain_reading(std::size_t i) {
  auto [it, added] = plain_.try_emplace(i);
  if (!added) return it->second;
  Plain& plain = it->second;
  plain.syntax_end = found_[i].end;
  const std::size_t end = object_end(i);
  const std::optional<std::size_t> size = parsed_value(i).size;
  if (!size) return plain;
  const std::span<const std::uint8_t> object = data_.first(end);
  const std::size_t after_value = found_[i].end + *size;
  plain.stream = stream_data_start(object.subspan(after_value)).has_value();
  std::size_t walked = 0;
  plain.syntax_end = white_.skip(object, after_value, &walked);
  scan_.touched_ += walked;
  plain.whole = plain.stream || plain.syntax_end == object.size() ||
                keyword_at(object, plain.syntax_end, "endobj");
  return plain;
}

std::optional<std::size_t> ObjectHeaderScan::Builder::value_size(std::size_t i, std::size_t end) {
  if (end == object_end(i)) return parsed_value(i).size;
  return read_value(data_.subspan(found_[i].end, end - found_[i].end)).size;
}

}  // namespace kordune
