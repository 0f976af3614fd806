/*
 * Renders a property value as text in one recursive walk that appends to a single string. Arrays
 * and dictionaries go through append_list, whose callback calls append_debug again for the values
 * inside them.
 */
#include "core/interp/stack_value.h"

#include <fmt/format.h>

#include "core/utils/debug_format.h"

namespace kordune {
namespace {

void append_debug(std::string& out, const PDFStackValue& value);

// The separator goes before each item but the first, so an empty list gives just its two brackets.
// `each` appends to the output itself.
template <class Items, class Each>
void append_list(std::string& out, char open, char close, const Items& items, Each each) {
  out.push_back(open);
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ", ";
    first = false;
    each(item);
  }
  out.push_back(close);
}

void append_debug(std::string& out, const PDFStackValue& value) {
  // kind() is the index of the variant, so the accessor used in each case cannot return null.
  switch (value.kind()) {
    case PDFStackValue::Kind::Int:
      out += fmt::format("Int({})", *value.int_if());
      return;
    case PDFStackValue::Kind::Real:
      out += "Real(" + debug_real(*value.real_if()) + ")";
      return;
    case PDFStackValue::Kind::Bool:
      out += *value.bool_if() ? "Bool(true)" : "Bool(false)";
      return;
    case PDFStackValue::Kind::Name:
      out += "Name(" + debug_quoted(*value.name_if()) + ")";
      return;
    case PDFStackValue::Kind::String:
      out += "String(";
      // The cast keeps bytes above 127 positive where char is signed: 0xE9 prints as 233, not -23.
      append_list(out, '[', ']', *value.string_if(),
                  [&](char b) { out += fmt::format("{}", static_cast<unsigned char>(b)); });
      out += ")";
      return;
    case PDFStackValue::Kind::Array:
      out += "Array(";
      append_list(out, '[', ']', *value.array_if(),
                  [&](const PDFStackValue& item) { append_debug(out, item); });
      out += ")";
      return;
    case PDFStackValue::Kind::Dict:
      out += "Dict(";
      // Entries keep the map's unspecified order, so equal dictionaries may render differently.
      append_list(out, '{', '}', *value.dict_if(), [&](const auto& entry) {
        out += debug_quoted(entry.first);
        out += ": ";
        append_debug(out, entry.second);
      });
      out += ")";
      return;
  }
}

}  // namespace

std::string PDFStackValue::debug() const {
  std::string out;
  append_debug(out, *this);
  return out;
}

}  // namespace kordune
