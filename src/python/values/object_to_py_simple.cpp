// The document-free conversions: PDF objects of the parser and parser tokens. Their input
// comes from the parser, which bounds its nesting, so they recurse (with a guard of their own).
#include <string>

#include "python/values/args.h"
#include "python/values/conversion_limits.h"
#include "python/values/interning.h"
#include "python/values/lossy_text.h"
#include "python/values/object_to_py.h"
#include "python/values/pdfminer_bridge.h"

namespace kordune::python {
namespace {

// Callers pass the level of the container they are about to build, so exactly kMaxValueDepth
// nested containers convert and one more raises.
void check_depth(std::size_t depth) {
  if (depth > kMaxValueDepth) {
    raise_value("PDF object nested deeper than " + std::to_string(kMaxValueDepth) + " levels");
  }
}

// `depth` counts the containers around `object`. For [[1]] the outer array checks level 1, the
// inner one level 2, and the 1 is converted at depth 2 with no check, since a leaf cannot recurse
// further.
py::object simple_to_py(const PDFObject& object, std::size_t depth) {
  switch (object.kind()) {
    case PDFObject::Kind::Null:
    case PDFObject::Kind::Stream:
      return py::none();
    case PDFObject::Kind::Bool:
      return py::bool_(*object.bool_if());
    case PDFObject::Kind::Int:
      return py::int_(*object.int_if());
    case PDFObject::Kind::Real:
      return py::float_(*object.real_if());
    case PDFObject::Kind::Name:
      return intern_psliteral(*object.name_if());
    case PDFObject::Kind::String:
      return py::bytes(*object.string_if());
    case PDFObject::Kind::Array: {
      // Checked before the list is made and before the recursion below, which is what bounds the
      // use of the C++ stack.
      check_depth(depth + 1);
      py::list list;
      for (const PDFObject& item : *object.array_if()) list.append(simple_to_py(item, depth + 1));
      return list;
    }
    case PDFObject::Kind::Dict: {
      check_depth(depth + 1);
      py::dict dict;
      for (const auto& [key, value] : *object.dict_if()) {
        // PSLiteral objects compare by identity, so a caller finds an entry only with the interned
        // object for that name.
        dict[intern_psliteral(key)] = simple_to_py(value, depth + 1);
      }
      return dict;
    }
    case PDFObject::Kind::Ref:
      // The reference is not followed, so objects that refer to each other cannot make this
      // recursion endless.
      return make_pdfminer_objref(py::none(), *object.ref_if(), true);
  }
  return py::none();
}

// Recurses and counts depth as simple_to_py does, but over tokens, where a keyword is a value of
// its own.
py::object token_to_py(const PSToken& token, std::size_t depth) {
  switch (token.kind()) {
    case PSToken::Kind::Int:
      return py::int_(*token.int_if());
    case PSToken::Kind::Real:
      return py::float_(*token.real_if());
    case PSToken::Kind::Bool:
      return py::bool_(*token.bool_if());
    case PSToken::Kind::Literal:
      return intern_psliteral(*token.literal_if());
    case PSToken::Kind::Keyword:
      return intern_pskeyword(token.keyword_if()->as_bytes());
    case PSToken::Kind::String:
      return py::bytes(*token.string_if());
    case PSToken::Kind::Array: {
      check_depth(depth + 1);
      py::list list;
      for (const PSToken& item : *token.array_if()) list.append(token_to_py(item, depth + 1));
      return list;
    }
    case PSToken::Kind::Dict: {
      check_depth(depth + 1);
      py::dict dict;
      for (const auto& [key, value] : *token.dict_if()) {
        // Keys here are str, unlike in simple_to_py, while a literal in value position still
        // becomes a PSLiteral.
        dict[text_to_py(key)] = token_to_py(value, depth + 1);
      }
      return dict;
    }
  }
  return py::none();
}

}  // namespace

py::object pdf_object_to_py_simple(const PDFObject& object) { return simple_to_py(object, 0); }

// Depth 0 means that no container encloses the token.
py::object pstoken_to_py(const PSToken& token) { return token_to_py(token, 0); }

}  // namespace kordune::python
