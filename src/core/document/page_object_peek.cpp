#include "core/document/page_object_peek.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/document/pdf_document.h"
#include "core/document/stream_data.h"
#include "core/parser/blank_bytes.h"
#include "core/parser/ps_base_parser.h"

namespace kordune {
namespace {

// Nesting followed here; deeper values are left to the object parser.
constexpr std::size_t kMaxDepth = 32;

bool is_keyword(const TokenView& token, KeywordId id) {
  return token.kind == PSToken::Kind::Keyword && token.keyword == id;
}

// For each type key: absent, or whether its value is the name Page (compared when read: the
// text of a token lasts only until the next one is read).
struct TypeKeys {
  std::optional<bool> upper;  // "Type"
  std::optional<bool> lower;  // "type"

  // The type the page-tree walk reads: "Type", else "type".
  bool is_page() const { return (upper ? upper : lower).value_or(false); }
};

// Reads the dictionary at the start of `body` the way the object parser does, keeping only the
// values of its own "Type" and "type" keys. Nothing when the parser would fail or give
// something else than a dictionary, or when a type key repeats; the reading stops early, with
// the keys so far, once "Type" is read and is no Page. `end` is set to where the
// reading stopped. Stored directly, a dictionary followed by "stream" is a stream; in an object
// stream, nothing after the value counts.
std::optional<TypeKeys> read_type_keys(std::span<const std::uint8_t> body, bool stored_directly,
                                       std::size_t& end) {
  PSBaseParser tokens(body);
  TokenView token;
  const auto next = [&]() -> bool {
    auto found = tokens.scan(token);
    return found && *found;
  };
  if (!next() || !is_keyword(token, KeywordId::DictStart)) return std::nullopt;
  struct Frame {
    bool dict = false;
    bool has_key = false;
  };
  std::array<Frame, kMaxDepth> frames{};
  std::size_t depth = 1;
  frames[0] = Frame{true, false};
  TypeKeys keys;
  std::optional<bool>* pending = nullptr;  // the slot of the top key awaiting its value

  // A value ends in the innermost container: a dictionary then expects a key again.
  const auto value_done = [&](bool is_page) -> bool {
    Frame& top = frames[depth - 1];
    if (!top.dict) return true;
    top.has_key = false;
    if (depth == 1 && pending != nullptr) {
      if (pending->has_value()) return false;  // a type key given twice
      *pending = is_page;
      pending = nullptr;
    }
    return true;
  };

  // A value that is no container, in the innermost container.
  const auto scalar_done = [&](bool is_page) -> bool {
    const Frame& top = frames[depth - 1];
    if (top.dict && !top.has_key) return false;  // a value where a key belongs
    return value_done(is_page);
  };
  // "N G R" is one value, a reference, which the parser tells by reading up to two tokens past a
  // number. The last two numbers read wait here for the token that tells; the values they turn
  // out to be are then taken in order, each where the parser takes it.
  std::size_t held_numbers = 0;

  while (depth > 0) {
    // A "Type" that is no Page settles it: whatever follows, the object is no page dictionary
    // (a long /Kids array of a node need not be read).
    if (keys.upper == false) {
      end = tokens.tell();
      return keys;
    }
    if (!next()) return std::nullopt;
    if (token.kind == PSToken::Kind::Int) {
      // A third number in a row: the first can no longer start a reference.
      if (held_numbers == 2) {
        if (!scalar_done(false)) return std::nullopt;
      } else {
        ++held_numbers;
      }
      continue;
    }
    if (held_numbers == 2 && is_keyword(token, KeywordId::R)) {
      held_numbers = 0;
      if (!scalar_done(false)) return std::nullopt;
      continue;
    }
    for (; held_numbers > 0; --held_numbers) {
      if (!scalar_done(false)) return std::nullopt;
    }
    Frame& top = frames[depth - 1];
    if (top.dict && !top.has_key) {
      if (is_keyword(token, KeywordId::DictEnd)) {
        if (--depth > 0 && !value_done(false)) return std::nullopt;
        continue;
      }
      if (token.kind != PSToken::Kind::Literal) return std::nullopt;
      top.has_key = true;
      if (depth == 1) {
        pending = token.text == "Type"   ? &keys.upper
                  : token.text == "type" ? &keys.lower
                                         : nullptr;
      }
      continue;
    }
    if (!top.dict && is_keyword(token, KeywordId::ArrayEnd)) {
      --depth;
      if (!value_done(false)) return std::nullopt;
      continue;
    }
    if (is_keyword(token, KeywordId::ArrayStart) || is_keyword(token, KeywordId::DictStart)) {
      if (depth == kMaxDepth) return std::nullopt;
      // A container as the value of a type key is no name.
      if (depth == 1 && pending != nullptr) {
        if (pending->has_value()) return std::nullopt;
        *pending = false;
        pending = nullptr;
      }
      frames[depth++] = Frame{token.keyword == KeywordId::DictStart, false};
      continue;
    }
    bool is_page = false;
    switch (token.kind) {
      case PSToken::Kind::Real:
      case PSToken::Kind::Bool:
      case PSToken::Kind::String:
        break;
      case PSToken::Kind::Literal:
        is_page = token.text == "Page";
        break;
      case PSToken::Kind::Keyword:
        if (is_keyword(token, KeywordId::True) || is_keyword(token, KeywordId::False) ||
            is_keyword(token, KeywordId::Null)) {
          break;
        }
        if (!is_keyword(token, KeywordId::Unknown)) return std::nullopt;
        is_page = token.text == "Page";
        break;
      default:
        return std::nullopt;
    }
    if (!value_done(is_page)) return std::nullopt;
  }
  end = tokens.tell();
  if (!stored_directly) return keys;
  // A dictionary followed by "stream" is a stream, no dictionary.
  if (stream_data_start(tokens.remaining())) return std::nullopt;
  return keys;
}

// An object-stream member: its value is read up to the end of the dictionary.
std::optional<bool> member_is_page(std::span<const std::uint8_t> bytes, std::size_t& end) {
  std::optional<TypeKeys> keys = read_type_keys(bytes, false, end);
  if (!keys) return std::nullopt;
  return keys->is_page();
}

}  // namespace

bool is_page_object(const PDFDocument& doc, std::uint32_t objid) {
  // No lookup gives object 0, whatever the file holds under that number.
  if (objid == 0) return false;
  // The entry a lookup tries first: when it gives the object, the lookup ends there.
  std::span<const XRefIndex::Entry> entries = doc.entries_of(objid);
  if (entries.empty()) return false;
  const XRefEntry& entry = entries.front().entry;
  if (entry.in_stream) {
    // The member as its stream lists it; the stream is decoded once for all its members.
    return doc.peek_stream_member(entry.stream_objid.value_or(0), entry.offset, objid,
                                  member_is_page)
        .value_or(false);
  }
  // The header as the lookup reads it, which must carry the numbers the entry gives, and the
  // object's bytes as far as the lookup reads them.
  auto header = doc.read_header_at(entry.offset);
  if (!header || !header->is(objid, entry.genno)) return false;
  const std::span<const std::uint8_t> file = doc.data().span();
  // `settled`: the page dictionary is followed by enough bytes to tell that no "stream"
  // keyword comes after it, as the lookup requires before it takes a read as final.
  const auto keys_within = [&](std::size_t object_end, bool& settled) {
    const std::size_t body = std::min(header->body, object_end);
    const std::span<const std::uint8_t> value = file.subspan(body, object_end - body);
    std::size_t end = 0;
    std::optional<TypeKeys> keys = read_type_keys(value, true, end);
    doc.extents_.count(end);
    settled = !keys || !keys->is_page() || skip_white_space(value, end) + 6 <= value.size();
    return keys;
  };
  bool settled = true;
  std::optional<TypeKeys> keys;
  if (entries.front().fallback) {
    keys = keys_within(doc.header_scan().next_start_after(entry.offset), settled);
  } else {
    // As the lookup reads it: within the next offset the sections give, unless the read runs up
    // to it and it may hold no header.
    const ObjectExtents::Bound bound = doc.extents_.next_offset_after(entry.offset);
    keys = keys_within(bound.end, settled);
    if ((!keys || !settled) && !bound.known) {
      keys = keys_within(doc.extents_.section_object_end(entry.offset), settled);
    }
  }
  return keys && keys->is_page();
}

}  // namespace kordune
