/*
 * Implements the parts of a PDF value that need the complete stream type, along with checked
 * access and comparison. The variant's index doubles as the kind, so the order of its alternatives
 * must match the enum. Each as_ accessor asks its _if counterpart and turns an empty answer into a
 * type error naming the expected and the held kind.
 */
#include "core/model/object.h"

namespace kordune {

PDFObject::StreamBox::StreamBox(std::unique_ptr<PDFStream> s) : stream(std::move(s)) {}

// The attributes and any decoded data are duplicated, while the raw bytes stay shared through
// SharedBytes. An empty box copies as an empty box.
PDFObject::StreamBox::StreamBox(const StreamBox& other)
    : stream(other.stream ? std::make_unique<PDFStream>(*other.stream) : nullptr) {}

PDFObject::StreamBox& PDFObject::StreamBox::operator=(const StreamBox& other) {
  if (this != &other) {
    stream = other.stream ? std::make_unique<PDFStream>(*other.stream) : nullptr;
  }
  return *this;
}

// Defined here because destroying the unique_ptr needs PDFStream complete, and the header has only
// declared it where StreamBox appears.
PDFObject::StreamBox::~StreamBox() = default;

PDFObject::PDFObject(PDFStream stream)
    : value_(std::in_place_index<8>, std::make_unique<PDFStream>(std::move(stream))) {}
PDFObject::PDFObject(const PDFObject& other) = default;
PDFObject::PDFObject(PDFObject&& other) noexcept = default;
PDFObject& PDFObject::operator=(const PDFObject& other) = default;
PDFObject& PDFObject::operator=(PDFObject&& other) noexcept = default;
PDFObject::~PDFObject() = default;

const char* PDFObject::kind_name(Kind kind) {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return "bool";
    case Kind::Int: return "int";
    case Kind::Real: return "real";
    case Kind::Name: return "name";
    case Kind::String: return "string";
    case Kind::Array: return "array";
    case Kind::Dict: return "dict";
    case Kind::Stream: return "stream";
    case Kind::Ref: return "ref";
  }
  return "null";
}

Result<bool> PDFObject::as_bool() const {
  if (const bool* b = bool_if()) return *b;
  return fail(PdfError::type_error("bool", type_name()));
}

// A Real is refused even when it is whole: 3.0 gives a type error, not 3.
Result<std::int64_t> PDFObject::as_int() const {
  if (const std::int64_t* i = int_if()) return *i;
  return fail(PdfError::type_error("int", type_name()));
}

// Integers beyond 2^53 in magnitude may be rounded: 9007199254740993 becomes 9007199254740992.
std::optional<double> PDFObject::number_if() const {
  if (const std::int64_t* i = int_if()) return static_cast<double>(*i);
  if (const double* r = real_if()) return *r;
  return std::nullopt;
}

Result<double> PDFObject::as_num() const {
  if (auto n = number_if()) return *n;
  return fail(PdfError::type_error("number", type_name()));
}

Result<std::string_view> PDFObject::as_name() const {
  if (const std::string* n = name_if()) return std::string_view(*n);
  return fail(PdfError::type_error("name", type_name()));
}

Result<std::string_view> PDFObject::as_string() const {
  if (const std::string* s = string_if()) return std::string_view(*s);
  return fail(PdfError::type_error("string", type_name()));
}

Result<const PDFObject::Array*> PDFObject::as_array() const {
  if (const Array* a = array_if()) return a;
  return fail(PdfError::type_error("array", type_name()));
}

Result<const Dict*> PDFObject::as_dict() const {
  if (const Dict* d = dict_if()) return d;
  return fail(PdfError::type_error("dict", type_name()));
}

// A moved-from stream object still reports Kind::Stream but its box is empty, so null comes back
// for it as well as for other kinds.
const PDFStream* PDFObject::stream_if() const {
  const StreamBox* box = std::get_if<8>(&value_);
  return box ? box->stream.get() : nullptr;
}

PDFStream* PDFObject::stream_if() {
  StreamBox* box = std::get_if<8>(&value_);
  return box ? box->stream.get() : nullptr;
}

Result<const PDFStream*> PDFObject::as_stream() const {
  if (const PDFStream* s = stream_if()) return s;
  return fail(PdfError::type_error("stream", type_name()));
}

Result<PDFObjRef> PDFObject::as_ref() const {
  if (const PDFObjRef* r = ref_if()) return *r;
  return fail(PdfError::type_error("ref", type_name()));
}

// Kinds must match first, so Int 1 differs from Real 1.0, and a name differs from a string with
// the same bytes. Arrays and dictionaries come back to this operator for their elements, and a
// Real holding NaN is unequal even to itself.
bool operator==(const PDFObject& a, const PDFObject& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case PDFObject::Kind::Null: return true;
    case PDFObject::Kind::Bool: return *a.bool_if() == *b.bool_if();
    case PDFObject::Kind::Int: return *a.int_if() == *b.int_if();
    case PDFObject::Kind::Real: return *a.real_if() == *b.real_if();
    case PDFObject::Kind::Name: return *a.name_if() == *b.name_if();
    case PDFObject::Kind::String: return *a.string_if() == *b.string_if();
    case PDFObject::Kind::Array: return *a.array_if() == *b.array_if();
    case PDFObject::Kind::Dict: return *a.dict_if() == *b.dict_if();
    case PDFObject::Kind::Stream: return *a.stream_if() == *b.stream_if();
    case PDFObject::Kind::Ref: return *a.ref_if() == *b.ref_if();
  }
  return false;
}

}  // namespace kordune
