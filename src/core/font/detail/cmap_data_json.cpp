#include "core/font/detail/cmap_data_json.h"

#include <fmt/format.h>

#include <array>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

namespace kordune::font_detail {
namespace {

using Json = nlohmann::json;
using Kind = CMapDataValue::Kind;

// The members of the top-level object that the builders read; the others are skipped.
constexpr std::array<std::string_view, 4> kReadMembers = {"CODE2CID", "IS_VERTICAL",
                                                          "CID2UNICHR_H", "CID2UNICHR_V"};

bool is_read_member(std::string_view key) {
  for (std::string_view name : kReadMembers) {
    if (key == name) return true;
  }
  return false;
}

// Builds the reduced document from the parser's events.
class DataBuilder {
 public:
  bool null() { return store(Kind::Other); }
  bool boolean(bool value) {
    if (CMapDataValue* slot = place()) {
      *slot = CMapDataValue{.kind = Kind::Bool, .flag = value};
    }
    return true;
  }
  // Only numbers written with a minus sign arrive here.
  bool number_integer(Json::number_integer_t) { return store(Kind::Other); }
  bool number_unsigned(Json::number_unsigned_t value) {
    if (value > std::numeric_limits<std::uint32_t>::max()) return store(Kind::LargeCid);
    if (CMapDataValue* slot = place()) {
      *slot = CMapDataValue{.kind = Kind::Cid, .cid = static_cast<std::uint32_t>(value)};
    }
    return true;
  }
  // Also integers too large for 64 bits; the raw text tells them from real fractions.
  bool number_float(Json::number_float_t, const Json::string_t& raw) {
    const bool plain_integer =
        !raw.empty() && raw.front() != '-' && raw.find_first_of(".eE") == std::string::npos;
    return store(plain_integer ? Kind::LargeCid : Kind::Other);
  }
  bool string(Json::string_t& value) {
    if (CMapDataValue* slot = place()) {
      *slot = CMapDataValue{.kind = Kind::String, .text = std::move(value)};
    }
    return true;
  }
  bool binary(Json::binary_t&) { return store(Kind::Other); }

  bool start_object(std::size_t) {
    if (!enter()) return false;
    CMapDataValue* slot = place();
    if (slot) {
      *slot = CMapDataValue{.kind = Kind::Object,
                            .members = std::make_unique<CMapDataValue::Members>()};
    }
    frames_.push_back(Frame{slot, in_code_tree_next_, {}});
    return true;
  }
  bool key(Json::string_t& key) {
    frames_.back().key = std::move(key);
    return true;
  }
  bool end_object() {
    frames_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    if (!enter()) return false;
    store(Kind::Other);  // what the builders need of an array: that it is one
    frames_.push_back(Frame{nullptr, in_code_tree_next_, {}});
    return true;
  }
  bool end_array() {
    frames_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    // "[json.exception.parse_error.101] parse error at line 1, ..." without the bracketed id.
    std::string_view text = error.what();
    if (!text.empty() && text.front() == '[') {
      if (std::size_t end = text.find("] "); end != std::string_view::npos) {
        text.remove_prefix(end + 2);
      }
    }
    error_ = std::string(text);
    return false;
  }

  CMapDataValue& document() { return document_; }
  const std::string& error() const { return error_; }

 private:
  struct Frame {
    CMapDataValue* object;  // the object being filled, or null (an array, or skipped content)
    bool in_code_tree;      // inside the top-level CODE2CID member
    std::string key;        // the key of the member whose value comes next
  };

  // Checks the nesting of a container about to open and notes whether it is (inside) the code
  // tree.
  bool enter() {
    const std::size_t depth = frames_.size() + 1;
    in_code_tree_next_ =
        !frames_.empty() &&
        (frames_.back().in_code_tree || (frames_.size() == 1 && frames_.back().key == "CODE2CID"));
    if (in_code_tree_next_ && depth - 1 > kMaxCode2CidDepth) {
      error_ = fmt::format("CODE2CID nested deeper than {} levels", kMaxCode2CidDepth);
      return false;
    }
    if (depth > kMaxCMapDataDepth) {
      error_ = fmt::format("JSON nested deeper than {} levels", kMaxCMapDataDepth);
      return false;
    }
    return true;
  }

  // Where the value now arriving goes, or null when it is not kept.
  CMapDataValue* place() {
    if (frames_.empty()) return &document_;
    Frame& frame = frames_.back();
    if (!frame.object) return nullptr;
    if (frames_.size() == 1 && !is_read_member(frame.key)) return nullptr;
    // A repeated key replaces the earlier value.
    return &(*frame.object->members)[frame.key];
  }

  bool store(Kind kind) {
    if (CMapDataValue* slot = place()) *slot = CMapDataValue{.kind = kind};
    return true;
  }

  CMapDataValue document_;
  std::vector<Frame> frames_;
  bool in_code_tree_next_ = false;
  std::string error_;
};

}  // namespace

std::expected<CMapDataValue, std::string> parse_cmap_data_json(std::istream& text) {
  DataBuilder builder;
  const bool parsed = Json::sax_parse(text, &builder, Json::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/false);
  if (!parsed) {
    return std::unexpected(builder.error().empty() ? std::string("invalid JSON") : builder.error());
  }
  return std::move(builder.document());
}

}  // namespace kordune::font_detail
