// The Python font classes: PDFFont over the stand-alone MockPdfFont, PDFCIDFont over a font
// built from a font dictionary alone (no document, so references stay unresolved).
#include "python/font/pdf_font.h"

#include <charconv>
#include <memory>
#include <optional>

#include "core/font/mock_pdf_font.h"
#include "core/font/pdf_cid_font.h"
#include "python/font/cmap.h"
#include "python/values/args.h"
#include "python/values/lossy_text.h"
#include "python/values/object_from_py.h"
#include "python/values/ordinary_errors.h"
#include "python/values/sequence_items.h"

namespace kordune::python {
namespace {

struct PyPDFFont {
  using bound_value_tag = BoundValueTag;
  // Shared so that a method can hold its own reference: the font then outlives a replacement of
  // this value during the call.
  std::shared_ptr<const MockPdfFont> inner;
};

struct PyPDFCIDFont {
  using bound_value_tag = BoundValueTag;
  std::shared_ptr<const PDFCIDFont> inner;
};

// A decimal unsigned 32-bit number: digits after one optional "+", nothing else.
std::optional<std::uint32_t> decimal_cid(py::handle text) {
  const std::string utf8 = Converter<std::string>::from(text);
  std::string_view digits = utf8;
  // std::from_chars takes no plus sign, so one is removed here: "+12" gives 12, while "++12" still
  // has a sign left and is refused below.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // Both "" and a lone "+" end here.
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  // The error code catches a missing digit, as in "-1", and a number too large, as in
  // "4294967296"; the pointer test catches trailing characters, as in "12a".
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// The CID a widths key names: an integer, or a str of decimal digits; none for other keys.
std::optional<std::uint32_t> width_key(py::handle key) {
  // The integer reading comes first; its failure is not final, since the key may still be a str of
  // digits.
  try {
    return Converter<std::uint32_t>::from(key);
  } catch (py::error_already_set& error) {
    rethrow_unless_ordinary(error);
  }
  // A key that was refused as an integer and is not a str names no CID.
  if (!PyUnicode_Check(key.ptr())) return std::nullopt;
  try {
    return decimal_cid(key);
  } catch (py::error_already_set& error) {
    rethrow_unless_ordinary(error);
    return std::nullopt;  // a str that is not UTF-8 (lone surrogates)
  }
}

// Widths entries with an unusable key or value are skipped; None stores the CID without one.
WidthMap widths_from_py(py::handle widths) {
  if (!PyDict_Check(widths.ptr())) raise_type("widths must be a dict");
  WidthMap out;
  // The keys 1 and "1" name the same CID, and the entry visited later wins: {1: 500, "1": 600}
  // leaves 600 for CID 1.
  for_each_dict_entry(widths, [&](py::handle key, py::handle value) {
    const std::optional<std::uint32_t> cid = width_key(key);
    // Returning leaves only this entry out; the walk goes on with the next one.
    if (!cid) return;
    if (value.is_none()) {
      // The CID is present with an empty width, which the map keeps distinct from a CID that is
      // absent.
      out.insert_or_assign(*cid, std::nullopt);
      return;
    }
    try {
      // The value is converted before the map is touched, so a failed conversion leaves an earlier
      // width of the same CID in place: {1: 500, "1": "x"} keeps 500.
      out.insert_or_assign(*cid, Converter<double>::from(value));
    } catch (py::error_already_set& error) {
      rethrow_unless_ordinary(error);
    }
  });
  return out;
}

Dict spec_from_py(py::handle spec) {
  if (!PyDict_Check(spec.ptr())) raise_type("spec must be a dict");
  return pdf_dict_from_py(spec, "spec");
}

// None stands for no text at all; an empty string stays an empty str.
py::object text_or_none(const std::optional<std::string>& text) {
  if (!text) return py::none();
  return text_to_py(*text);
}

void add_pdf_font_class(ModuleBuilder& builder) {
  py::class_<PyPDFFont> cls(builder.module(), "PDFFont", py::is_final(),
                            "PDFFont(descriptor, widths, default_width=0.0)\n--\n\n"
                            "Font with explicit widths; the text of a CID is its number.");
  // The descriptor is accepted but not read: the core font gets an empty Dict in its place. The
  // default width is converted before the widths, so its error is the one raised when both are
  // bad.
  cls.def(py::init([](py::object /*descriptor*/, py::object widths, py::object default_width) {
            const double default_value = arg<double>(default_width, "default_width");
            return PyPDFFont{
                std::make_shared<const MockPdfFont>(Dict{}, widths_from_py(widths), default_value)};
          }),
          "__init__(self, descriptor, widths, default_width=0.0)\n--\n\n", py::arg("descriptor"),
          py::arg("widths"), py::arg("default_width") = 0.0);
  cls.def(
      "to_unichr",
      [](py::handle self, py::object cid) {
        // The pointer is copied before the argument is converted. Conversion can run Python code
        // that calls `__init__` again on this instance, and the copy keeps the font of this call
        // alive until it returns.
        const std::shared_ptr<const MockPdfFont> font = value_of<PyPDFFont>(self).inner;
        return text_or_none(font->to_unichr(arg<std::uint32_t>(cid, "cid")));
      },
      "to_unichr(self, cid)\n--\n\n", py::arg("cid"));
  cls.def(
      "char_width",
      [](py::handle self, py::object cid) {
        // Copied before the conversion of cid, for the same reason as in to_unichr.
        const std::shared_ptr<const MockPdfFont> font = value_of<PyPDFFont>(self).inner;
        return font->char_width(arg<std::uint32_t>(cid, "cid"));
      },
      "char_width(self, cid)\n--\n\n", py::arg("cid"));
  builder.add_class(std::move(cls));
}

void add_pdf_cid_font_class(ModuleBuilder& builder) {
  py::class_<PyPDFCIDFont> cls(builder.module(), "PDFCIDFont", py::is_final(),
                               "PDFCIDFont(rsrcmgr, spec, strict=False)\n--\n\n"
                               "Font built from a font dictionary.");
  // The resource manager is not read. The strict flag is converted only so that an unsuitable
  // value raises; its result is dropped and does not affect how the font is built.
  cls.def(py::init([](py::object /*rsrcmgr*/, py::object spec, py::object strict) {
            (void)arg<bool>(strict, "strict");
            // The spec is converted in full before the font is made, so an error there leaves no
            // half-built object.
            return PyPDFCIDFont{std::make_shared<const PDFCIDFont>(
                PDFCIDFont::make(spec_from_py(spec)))};
          }),
          "__init__(self, rsrcmgr, spec, strict=False)\n--\n\n", py::arg("rsrcmgr"),
          py::arg("spec"), py::arg("strict") = false);
  // Each access wraps the font's map in a new Python object, so dictionary views cached on one
  // result are not shared with the next.
  cls.def_property_readonly("cmap", [](py::handle self) {
    const std::shared_ptr<const PDFCIDFont> font = value_of<PyPDFCIDFont>(self).inner;
    return dyn_cmap_to_py(font->cmap());
  });
  cls.def(
      "get_cmap_from_spec",
      [](py::handle self, py::object /*spec*/, py::object strict) {
        // The spec argument is not read: the result is the map the font already holds, just as the
        // cmap property gives it.
        const std::shared_ptr<const PDFCIDFont> font = value_of<PyPDFCIDFont>(self).inner;
        (void)arg<bool>(strict, "strict");
        return dyn_cmap_to_py(font->cmap());
      },
      "get_cmap_from_spec(self, spec, strict=False)\n--\n\n", py::arg("spec"),
      py::arg("strict") = false);
  cls.def(
      "to_unichr",
      [](py::handle self, py::object cid) {
        // Holds the font across the conversion of cid, as the PDFFont methods do.
        const std::shared_ptr<const PDFCIDFont> font = value_of<PyPDFCIDFont>(self).inner;
        return text_or_none(font->to_unichr(arg<std::uint32_t>(cid, "cid")));
      },
      "to_unichr(self, cid)\n--\n\n", py::arg("cid"));
  cls.def(
      "char_width",
      [](py::handle self, py::object cid) {
        const std::shared_ptr<const PDFCIDFont> font = value_of<PyPDFCIDFont>(self).inner;
        return font->char_width(arg<std::uint32_t>(cid, "cid"));
      },
      "char_width(self, cid)\n--\n\n", py::arg("cid"));
  builder.add_class(std::move(cls));
}

}  // namespace

void add_font_classes(ModuleBuilder& builder) {
  add_pdf_font_class(builder);
  add_pdf_cid_font_class(builder);
}

}  // namespace kordune::python
