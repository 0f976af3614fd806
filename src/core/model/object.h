// PDFObject: one PDF value. PDFObjRef: an indirect reference. PDFStream: a stream object.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/model/dict.h"
#include "core/model/shared_bytes.h"
#include "core/result.h"

namespace kordune {

struct PDFObjRef {
  std::uint32_t objid = 0;
  std::uint32_t genno = 0;
  friend bool operator==(const PDFObjRef&, const PDFObjRef&) = default;
};

// Whether `n` can be an object or generation number (32 bits). One that cannot names no
// object: it never stands for the object its low bits would name.
constexpr bool fits_object_number(std::int64_t n) {
  return n >= 0 && n <= std::int64_t{0xFFFFFFFF};
}

class PDFStream;

class PDFObject {
 public:
  // The order is the kind number wherever a kind is stored.
  enum class Kind : std::uint8_t { Null, Bool, Int, Real, Name, String, Array, Dict, Stream, Ref };
  using Array = std::vector<PDFObject>;

  PDFObject() = default;
  PDFObject(std::nullptr_t) {}
  PDFObject(bool value) : value_(std::in_place_index<1>, value) {}
  PDFObject(std::int64_t value) : value_(std::in_place_index<2>, value) {}
  PDFObject(int value) : value_(std::in_place_index<2>, value) {}
  PDFObject(double value) : value_(std::in_place_index<3>, value) {}
  PDFObject(Array value) : value_(std::in_place_index<6>, std::move(value)) {}
  PDFObject(Dict value) : value_(std::in_place_index<7>, std::move(value)) {}
  PDFObject(PDFStream stream);
  PDFObject(PDFObjRef ref) : value_(std::in_place_index<9>, ref) {}
  // Names hold one character per byte of the name as written (the bytes themselves).
  static PDFObject name(std::string text) {
    PDFObject o;
    o.value_.emplace<4>(std::move(text));
    return o;
  }
  // PDF strings are raw bytes.
  static PDFObject string(std::string bytes) {
    PDFObject o;
    o.value_.emplace<5>(std::move(bytes));
    return o;
  }

  PDFObject(const PDFObject& other);
  PDFObject(PDFObject&& other) noexcept;
  PDFObject& operator=(const PDFObject& other);
  PDFObject& operator=(PDFObject&& other) noexcept;
  ~PDFObject();

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  // "null", "bool", "int", "real", "name", "string", "array", "dict", "stream" or "ref".
  const char* type_name() const { return kind_name(kind()); }
  static const char* kind_name(Kind kind);

  bool is_null() const { return kind() == Kind::Null; }
  bool is_number() const { return kind() == Kind::Int || kind() == Kind::Real; }
  bool is(Kind k) const { return kind() == k; }

  // Typed accessors: the payload, or a TypeError naming what was expected and what is held.
  // Views and pointers are borrowed from this object.
  Result<bool> as_bool() const;
  Result<std::int64_t> as_int() const;
  Result<double> as_num() const;  // Int converted to a float, or Real
  Result<std::string_view> as_name() const;
  Result<std::string_view> as_string() const;
  Result<const Array*> as_array() const;
  Result<const Dict*> as_dict() const;
  Result<const PDFStream*> as_stream() const;
  Result<PDFObjRef> as_ref() const;

  // Non-failing views: nullptr / nullopt when the kind differs.
  const bool* bool_if() const { return std::get_if<1>(&value_); }
  const std::int64_t* int_if() const { return std::get_if<2>(&value_); }
  const double* real_if() const { return std::get_if<3>(&value_); }
  std::optional<double> number_if() const;
  const std::string* name_if() const { return std::get_if<4>(&value_); }
  const std::string* string_if() const { return std::get_if<5>(&value_); }
  const Array* array_if() const { return std::get_if<6>(&value_); }
  Array* array_if() { return std::get_if<6>(&value_); }
  const Dict* dict_if() const { return std::get_if<7>(&value_); }
  Dict* dict_if() { return std::get_if<7>(&value_); }
  const PDFStream* stream_if() const;
  PDFStream* stream_if();
  const PDFObjRef* ref_if() const { return std::get_if<9>(&value_); }

  bool is_name(std::string_view text) const {
    const std::string* n = name_if();
    return n && *n == text;
  }

  friend bool operator==(const PDFObject& a, const PDFObject& b);

 private:
  // The stream is boxed so that the common values stay small; copying deep-copies it.
  struct StreamBox {
    std::unique_ptr<PDFStream> stream;
    StreamBox() = default;
    explicit StreamBox(std::unique_ptr<PDFStream> s);
    StreamBox(const StreamBox& other);
    StreamBox(StreamBox&&) noexcept = default;
    StreamBox& operator=(const StreamBox& other);
    StreamBox& operator=(StreamBox&&) noexcept = default;
    ~StreamBox();
  };

  std::variant<std::monostate, bool, std::int64_t, double, std::string, std::string, Array, Dict,
               StreamBox, PDFObjRef>
      value_;
};

class PDFStream {
 public:
  PDFStream() = default;
  PDFStream(Dict attrs, SharedBytes rawdata) : attrs(std::move(attrs)), rawdata(std::move(rawdata)) {}
  PDFStream(Dict attrs, std::vector<std::uint8_t> rawdata)
      : attrs(std::move(attrs)), rawdata(SharedBytes::from_vector(std::move(rawdata))) {}

  void set_objid(std::uint32_t id, std::uint32_t gen) {
    objid = id;
    genno = gen;
  }
  std::span<const std::uint8_t> get_rawdata() const { return rawdata.span(); }
  // Replaces the raw body by its decrypted form; decoded bytes of the old body are dropped.
  void set_rawdata_decrypted(std::vector<std::uint8_t> bytes) {
    rawdata = SharedBytes::from_vector(std::move(bytes));
    rawdata_decrypted = true;
    data.reset();
  }
  const PDFObject* get(std::string_view key) const { return attrs.get(key); }
  const PDFObject* get_any(std::initializer_list<std::string_view> keys) const {
    return attrs.get_any(keys);
  }
  const PDFObject* get_any(std::span<const std::string_view> keys) const {
    return attrs.get_any(keys);
  }

  friend bool operator==(const PDFStream& a, const PDFStream& b) {
    return a.attrs == b.attrs && a.rawdata.view() == b.rawdata.view() &&
           a.rawdata_decrypted == b.rawdata_decrypted && a.data == b.data && a.objid == b.objid &&
           a.genno == b.genno;
  }

  Dict attrs;
  SharedBytes rawdata;
  bool rawdata_decrypted = false;
  std::optional<std::vector<std::uint8_t>> data;
  std::optional<std::uint32_t> objid;
  std::optional<std::uint32_t> genno;
};

}  // namespace kordune
