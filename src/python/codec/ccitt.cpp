// The Python classes CCITTG4Parser (with its coding steps and state as test hooks) and
// CCITTFaxDecoder. Both keep the interpreter lock throughout.
#include <memory>
#include <vector>

#include "core/codec/ccitt.h"
#include "python/codec/bytes.h"
#include "python/codec/classes.h"
#include "python/values/args.h"
#include "python/values/bound_class.h"
#include "python/values/properties.h"
#include "python/values/sequence_items.h"

namespace kordune::python {
namespace {

struct PyCCITTG4Parser {
  using bound_value_tag = BoundValueTag;
  CCITTG4Parser parser;
};

struct PyCCITTFaxDecoder {
  using bound_value_tag = BoundValueTag;
  CCITTFaxDecoder decoder;
};

// The bare parser hands its lines to nobody, so they are not kept.
class DropLines final : public CcittLineSink {
 public:
  bool take_line(std::span<const CcittPixel>, std::size_t) override { return true; }
};

template <class T>
T value_or_raise(Result<T> result) {
  // The dereference below relies on raise_value not returning. The error's text reaches Python
  // unchanged.
  if (!result) raise_value(result.error().text());
  return std::move(*result);
}

// The reference points into the Python object, so it is good only while `self` is alive; the bound
// methods use it within a single call.
CCITTG4Parser& parser_of(py::handle self) {
  return value_of<PyCCITTG4Parser>(self).parser;
}

CCITTFaxDecoder& decoder_of(py::handle self) {
  return value_of<PyCCITTFaxDecoder>(self).decoder;
}

std::unique_ptr<PyCCITTG4Parser> make_parser(py::handle width, py::handle bytealign) {
  // Each value is converted in a statement of its own, in signature order, so with several bad
  // arguments the first one is reported. The width's range is left to create(), whose refusal
  // value_or_raise turns into an exception.
  const auto w = arg<std::size_t>(width, "width");
  const bool align = arg<bool>(bytealign, "bytealign");
  return std::make_unique<PyCCITTG4Parser>(
      PyCCITTG4Parser{value_or_raise(CCITTG4Parser::create(w, align))});
}

std::unique_ptr<PyCCITTFaxDecoder> make_decoder(py::handle width, py::handle bytealign,
                                                py::handle reversed) {
  const auto w = arg<std::size_t>(width, "width");
  const bool align = arg<bool>(bytealign, "bytealign");
  const bool reverse = arg<bool>(reversed, "reversed");
  return std::make_unique<PyCCITTFaxDecoder>(
      PyCCITTFaxDecoder{value_or_raise(CCITTFaxDecoder::create(w, align, reverse))});
}

// A cell keeps what output_line needs of the caller's value: 0 and 1 as they are, any other
// value as 2, whose bit is set with `reversed` too (1 - v is not zero either).
CcittPixel cell_of(long long value) {
  // The comparison is made before narrowing: in an 8-bit cell a plain cast would turn 256 into 0,
  // while here 256, 7 and -3 all become 2.
  return value == 0 || value == 1 ? static_cast<CcittPixel>(value) : CcittPixel{2};
}

// One cell per byte or per int element.
std::vector<CcittPixel> cells_from_py(py::handle bits) {
  constexpr const char* kMessage = "bits must be bytes-like or a sequence of ints";
  // Buffers are tried first, as they can be copied in one go. What is neither a buffer nor a
  // sequence is refused further down.
  if (PyObject_CheckBuffer(bits.ptr())) {
    try {
      const std::vector<std::uint8_t> bytes = bytes_from_py(bits, "output_line");
      std::vector<CcittPixel> cells(bytes.size());
      // A byte is one cell, not eight packed pixels: b"\x00\x01\x05" gives the three cells 0, 1
      // and 2.
      for (std::size_t i = 0; i < bytes.size(); ++i) cells[i] = cell_of(bytes[i]);
      return cells;
    } catch (py::error_already_set& error) {
      // A TypeError is not final: control falls through to the sequence path, which reads the
      // object item by item. Any other error goes to the caller.
      if (!error.matches(PyExc_TypeError)) throw;
    }
  }
  // A str passes PySequence_Check, so it is refused by name. Without this an empty one would get
  // through as zero cells, having no item to fail on.
  if (PyUnicode_Check(bits.ptr()) || !PySequence_Check(bits.ptr())) raise_type(kMessage);
  std::vector<CcittPixel> cells;
  // Only capacity is set here; the number of cells comes from the push_back calls below.
  cells.reserve(reserve_hint(bits.ptr(), sequence_length(bits)));
  for_each_item(bits, [&](py::handle item) {
    // This refuses floats, even 1.0, since they have no __index__; True and False pass as 1 and 0.
    if (!PyIndex_Check(item.ptr())) raise_type(kMessage);
    py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(item.ptr()));
    // __index__ may be Python code; an exception it raises is passed on as it is, not replaced by
    // kMessage.
    if (!index) throw py::error_already_set();
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    // -1 is both a valid value and the error mark, so the error state decides. An int too large
    // for long long also returns -1 but sets no exception, only `overflow`, which the next line
    // turns into a TypeError.
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow != 0) raise_type(kMessage);
    cells.push_back(cell_of(v));
  });
  return cells;
}

void add_parser_class(ModuleBuilder& builder) {
  py::class_<PyCCITTG4Parser> cls(builder.module(), "CCITTG4Parser",
                                  "CCITTG4Parser(width, bytealign=False)\n--\n\n");
  cls.def(py::init(&make_parser), "__init__(self, width, bytealign=False)\n--\n\n",
          py::arg("width"), py::arg("bytealign") = false);
  cls.def(
      "feedbytes",
      [](py::handle self, py::handle data) {
        CCITTG4Parser& parser = parser_of(self);
        DropLines sink;
        parser.feedbytes(bytes_from_py(data, "CCITTG4Parser.feedbytes"), sink);
      },
      "feedbytes(self, data)\n--\n\n", py::arg("data"));
  cls.def(
      "_do_pass", [](py::handle self) { parser_of(self).do_pass(); }, "_do_pass(self)\n--\n\n");
  cls.def(
      "_do_vertical",
      [](py::handle self, py::handle dx) {
        CCITTG4Parser& parser = parser_of(self);
        parser.do_vertical(arg<std::int32_t>(dx, "dx"));
      },
      "_do_vertical(self, dx)\n--\n\n", py::arg("dx"));
  cls.def(
      "_do_horizontal",
      [](py::handle self, py::handle n1, py::handle n2) {
        CCITTG4Parser& parser = parser_of(self);
        // C++ does not fix the order in which call arguments are evaluated, so `n1` is converted
        // on its own line: when both are bad, the error is about `n1`.
        const auto first = arg<std::size_t>(n1, "n1");
        parser.do_horizontal(first, arg<std::size_t>(n2, "n2"));
      },
      "_do_horizontal(self, n1, n2)\n--\n\n", py::arg("n1"), py::arg("n2"));
  cls.def(
      "_reset_line", [](py::handle self) { parser_of(self).reset_line(); },
      "_reset_line(self)\n--\n\n");
  cls.def(
      "_get_bits", [](py::handle self) { return py::str(parser_of(self).get_bits()); },
      "_get_bits(self)\n--\n\n");
  // Each setter converts its value before touching the parser.
  def_settable(
      cls, "_color", [](py::handle self) { return py::int_(parser_of(self).color()); },
      [](py::handle self, py::handle value) {
        CCITTG4Parser& parser = parser_of(self);
        parser.set_color(arg<std::int8_t>(value, "value"));
      });
  def_settable(
      cls, "_curpos",
      [](py::handle self) { return py::int_(static_cast<Py_ssize_t>(parser_of(self).curpos())); },
      [](py::handle self, py::handle value) {
        CCITTG4Parser& parser = parser_of(self);
        // Signed, unlike the widths and run lengths, so that a negative position can be expressed.
        parser.set_curpos(arg<Py_ssize_t>(value, "value"));
      });
  def_settable(
      cls, "_curline",
      [](py::handle self) {
        const std::vector<CcittPixel>& line = parser_of(self).curline();
        // The list is a fresh copy: `parser._curline[0] = 1` in Python changes only that copy. To
        // change the parser's line, assign a whole list to the attribute.
        py::list out(line.size());
        for (std::size_t i = 0; i < line.size(); ++i) out[i] = py::int_(line[i]);
        return out;
      },
      [](py::handle self, py::handle value) {
        CCITTG4Parser& parser = parser_of(self);
        parser.set_curline(arg<std::vector<std::int8_t>>(value, "value"));
      });
  // `cls` is moved from here, so each method and property has to be defined above.
  builder.add_class(std::move(cls));
}

void add_decoder_class(ModuleBuilder& builder) {
  py::class_<PyCCITTFaxDecoder> cls(
      builder.module(), "CCITTFaxDecoder",
      "CCITTFaxDecoder(width, bytealign=False, reversed=False)\n--\n\n");
  cls.def(py::init(&make_decoder),
          "__init__(self, width, bytealign=False, reversed=False)\n--\n\n", py::arg("width"),
          py::arg("bytealign") = false, py::arg("reversed") = false);
  cls.def(
      "feedbytes",
      [](py::handle self, py::handle data) {
        CCITTFaxDecoder& decoder = decoder_of(self);
        decoder.feedbytes(bytes_from_py(data, "CCITTFaxDecoder.feedbytes"));
      },
      "feedbytes(self, data)\n--\n\n", py::arg("data"));
  cls.def(
      "output_line",
      [](py::handle self, py::handle y, py::handle bits) {
        CCITTFaxDecoder& decoder = decoder_of(self);
        // Converted before the bits, so a bad `y` is reported first and the bits are then not read
        // at all.
        const auto row = arg<std::size_t>(y, "y");
        decoder.output_line(row, cells_from_py(bits));
      },
      "output_line(self, y, bits)\n--\n\n", py::arg("y"), py::arg("bits"));
  cls.def(
      "close",
      [](py::handle self) {
        // The span is only a view of the rows; py::bytes copies them, so the result does not
        // depend on the decoder afterwards.
        std::span<const std::uint8_t> rows = decoder_of(self).output();
        return py::bytes(reinterpret_cast<const char*>(rows.data()), rows.size());
      },
      "close(self)\n--\n\n");
  builder.add_class(std::move(cls));
}

}  // namespace

void add_ccitt_classes(ModuleBuilder& builder) {
  add_parser_class(builder);
  add_decoder_class(builder);
}

}  // namespace kordune::python
