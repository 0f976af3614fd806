// CharStyle: what the characters drawn by one text-showing run have in common (font name,
// marked-content tag, colour-space names, colours). A style is immutable once made and shared
// by reference count: a page's characters point at the few styles the page uses instead of
// each carrying its own copies of those strings and colours.
#pragma once

#include <boost/smart_ptr/intrusive_ptr.hpp>
#include <boost/smart_ptr/intrusive_ref_counter.hpp>
#include <optional>
#include <string>

#include "core/layout/types/color_components.h"

namespace kordune {

// Pages are made on worker threads and read on others, so the count is atomic.
struct CharStyle : boost::intrusive_ref_counter<CharStyle, boost::thread_safe_counter> {
  std::string fontname;
  std::optional<std::string> tag;
  std::optional<std::string> ncs;  // non-stroking colour-space name
  std::optional<std::string> scs;  // stroking colour-space name
  std::optional<ColorComponents> non_stroking_color;
  std::optional<ColorComponents> stroking_color;

  friend bool operator==(const CharStyle& a, const CharStyle& b) {
    return a.fontname == b.fontname && a.tag == b.tag && a.ncs == b.ncs && a.scs == b.scs &&
           a.non_stroking_color == b.non_stroking_color && a.stroking_color == b.stroking_color;
  }
};

using CharStyleRef = boost::intrusive_ptr<const CharStyle>;

// A new shared style holding `style`.
CharStyleRef make_char_style(CharStyle style);

// The style of empty font name with nothing else set, shared by every character made without
// one; never null.
const CharStyleRef& empty_char_style();

}  // namespace kordune
