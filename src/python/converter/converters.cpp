/*
 * Exposes four page renderers to Python as classes that write their output to a file object. A
 * constructor converts its arguments, wraps the file object in a PyWriter and gives that to a new
 * renderer, which may already write a document head. Later calls to `_receive_layout` and `close`
 * reach the renderer through run_exclusive, which refuses overlapping calls and raises any failed
 * write. The bound value keeps a pointer to the renderer's writer, so that failures and garbage
 * collection can reach the file object.
 */
#include "python/converter/converters.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/converter/hocr_converter.h"
#include "core/converter/html_converter.h"
#include "core/converter/text_converter.h"
#include "core/converter/xml_converter.h"
#include "python/converter/exclusive_call.h"
#include "python/converter/writer.h"
#include "python/layout/class_conventions.h"
#include "python/layout/la_params.h"
#include "python/layout/page.h"
#include "python/values/args.h"
#include "python/values/object_from_py.h"

namespace kordune::python {
namespace {

// The value of a converter class: its renderer, which owns the file writer, and the flag that
// keeps calls on one object from overlapping.
template <class Renderer>
struct PyConverter {
  using bound_value_tag = BoundValueTag;

  // The renderer is declared before the pointer and so is initialised first; outfp() is then asked
  // of the moved-in renderer, not of `made`. The downcast holds because make_converter gives
  // renderers nothing but a PyWriter. As the writer may lie inside the renderer, a converter must
  // not be moved after construction, or the pointer would still refer to the old place.
  explicit PyConverter(Renderer made)
      : renderer(std::move(made)), writer(&static_cast<PyWriter&>(renderer.outfp())) {}

  // These let Python's cycle collector see through the writer to what it holds, so a file object
  // that refers back to its own converter can still be collected.
  int traverse(visitproc visit, void* arg) const { return writer->traverse(visit, arg); }
  void clear() { writer->clear(); }

  Renderer renderer;
  PyWriter* writer;  // the renderer's own
  bool busy = false;
};

using PyTextConverter = PyConverter<TextConverter<PyWriter>>;
using PyHTMLConverter = PyConverter<HTMLConverter>;
using PyXMLConverter = PyConverter<XMLConverter>;
using PyHOCRConverter = PyConverter<HOCRConverter>;

// What every converter constructor converts first, in parameter order.
struct CommonArgs {
  std::string codec;
  std::int32_t pageno;
  // Null stands for None. Otherwise it points into the caller's Python object without owning it,
  // so a CommonArgs must not outlive the constructor call that made it.
  const PyLAParams* laparams;  // checked for its type now, turned into engine values later
};

CommonArgs common_args(py::handle codec, py::handle pageno, py::handle laparams) {
  // Braced initialisation runs left to right, so when both codec and pageno are bad, the error for
  // codec is the one raised.
  CommonArgs args{arg<std::string>(codec, "codec"), arg<std::int32_t>(pageno, "pageno"), nullptr};
  if (!laparams.is_none()) {
    if (!py::isinstance<PyLAParams>(laparams)) {
      raise_expected("LAParams or None", laparams, "laparams");
    }
    args.laparams = &value_of<PyLAParams>(laparams);
  }
  return args;
}

// Constructors call this after converting their plain arguments: with a bad showpageno and a bad
// boxes_flow together, the showpageno error is raised.
std::optional<LAParams> engine_laparams(const CommonArgs& args) {
  if (!args.laparams) return std::nullopt;
  return core_laparams(*args.laparams);  // ValueError for a bad boxes_flow, before any output
}

// Builds the converter value around a renderer that `make` creates over a new PyWriter, and
// raises the file object's exception if writing the document head failed.
template <class Renderer, class Make>
std::unique_ptr<PyConverter<Renderer>> make_converter(py::handle outfp, Make&& make) {
  // Built in place on the heap, which keeps the writer pointer valid. Borrowing the handle into a
  // py::object adds a reference, so the file object lives as long as its writer.
  auto converter = std::make_unique<PyConverter<Renderer>>(
      make(std::make_unique<PyWriter>(py::reinterpret_borrow<py::object>(outfp))));
  // Left untaken, a failure in the head would surface only from the first later method call.
  // Throwing here destroys the converter, and the Python constructor fails instead.
  if (std::optional<py::error_already_set> failure = converter->writer->take_failure()) {
    throw *failure;
  }
  return converter;
}

// The reference points into the Python object and is valid only while that object lives. Instances
// of subclasses pass the check too.
const PyLTPage& ltpage_arg(py::handle ltpage) {
  if (!py::isinstance<PyLTPage>(ltpage)) {
    raise_expected("LTPage", ltpage, "ltpage");
  }
  return value_of<PyLTPage>(ltpage);
}

// The Python class of each renderer, for messages.
template <class Renderer>
constexpr const char* kClassName = nullptr;
// Each renderer bound here needs such a specialisation. The primary template is null and compiles
// without complaint, so a forgotten one would put a null class name into messages.
template <>
constexpr const char* kClassName<TextConverter<PyWriter>> = "TextConverter";
template <>
constexpr const char* kClassName<HTMLConverter> = "HTMLConverter";
template <>
constexpr const char* kClassName<XMLConverter> = "XMLConverter";
template <>
constexpr const char* kClassName<HOCRConverter> = "HOCRConverter";

template <class Renderer>
const char* class_name_of(const Renderer&) {
  return kClassName<Renderer>;
}

// The member access has no extra parentheses, so decltype gives the plain renderer type. With them
// it would give a reference type, which matches no specialisation and yields null.
template <class Value>
constexpr const char* kConverterName = kClassName<decltype(std::declval<Value&>().renderer)>;

template <class Value>
PyObject* receive_layout_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  return guarded([&]() -> py::object {
    static constexpr const char* kNames[] = {"ltpage"};
    PyObject* ltpage = nullptr;
    // Binding and the page check come before run_exclusive, so a wrong argument is reported as
    // such even while the converter is busy, and it leaves the busy flag alone.
    bind_fast_method_args(kConverterName<Value>, "_receive_layout", args, nargs, kwnames, kNames,
                          1, {&ltpage, 1});
    Value& converter = value_of<Value>(self);
    // The page is rendered where it is, never copied; the converter holds it for the call,
    // whatever the file object's write does meanwhile.
    const Node<LTPage> page = ltpage_arg(ltpage).core;
    run_exclusive(converter.busy, *converter.writer, class_name_of(converter.renderer),
                  [&] { converter.renderer.receive_layout(*page); });
    return py::none();
  });
}

template <class Value>
PyObject* close_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
  return guarded([&]() -> py::object {
    bind_fast_method_args(kConverterName<Value>, "close", args, nargs, kwnames, {}, 0, {});
    Value& converter = value_of<Value>(self);
    // Closing and flushing share one exclusive call: no other call on this converter can slip in
    // between, and a failure in either step is raised once, after both.
    run_exclusive(converter.busy, *converter.writer, class_name_of(converter.renderer), [&] {
      // The text converter has no closing text: its close only flushes.
      if constexpr (requires { converter.renderer.close(); }) converter.renderer.close();
      // Comes after the closing text so that this text is flushed as well.
      converter.renderer.flush();
    });
    return py::none();
  });
}

// `_receive_layout` and `close`, made as CPython makes its own methods so that their
// "($self, ...)" signature heads read right through the class and through an instance.
// The definitions are made once, at import, and never freed: CPython's method definitions live
// as long as the functions made from them.
template <class Value>
void add_converter_methods(py::class_<Value>& cls) {
  // The static_cast picks the template instance and checks its four-parameter signature; the cast
  // through void* then only fits it into the table's field type. CPython chooses how to call it
  // from the flags, so flags and signature must change together.
  def_method_descriptor(
      cls, *new PyMethodDef{"_receive_layout",
                            reinterpret_cast<PyCFunction>(reinterpret_cast<void*>(
                                static_cast<FastCallFunction>(&receive_layout_method<Value>))),
                            METH_FASTCALL | METH_KEYWORDS,
                            "_receive_layout($self, ltpage)\n--\n\n"});
  def_method_descriptor(
      cls, *new PyMethodDef{"close",
                            reinterpret_cast<PyCFunction>(reinterpret_cast<void*>(
                                static_cast<FastCallFunction>(&close_method<Value>))),
                            METH_FASTCALL | METH_KEYWORDS, "close($self)\n--\n\n"});
}

void add_text_converter(ModuleBuilder& builder) {
  py::class_<PyTextConverter> cls(
      builder.module(), "TextConverter", gc_support<PyTextConverter>(),
      "TextConverter(rsrcmgr, outfp, codec=\"utf-8\", pageno=1, laparams=None, "
      "showpageno=False, imagewriter=None)\n--\n\n"
      "TextConverter for converting layout to text.");
  // All parameters are plain handles, so pybind11 rejects no value by type and the conversions
  // below decide both the order and the wording of errors. rsrcmgr and imagewriter are accepted
  // but not read.
  cls.def(py::init([](py::handle /*rsrcmgr*/, py::handle outfp, py::handle codec,
                      py::handle pageno, py::handle laparams, py::handle showpageno,
                      py::handle /*imagewriter*/) {
            const CommonArgs common = common_args(codec, pageno, laparams);
            const bool show = arg<bool>(showpageno, "showpageno");
            const std::optional<LAParams> params = engine_laparams(common);
            // Writes nothing yet: the text has no head.
            return make_converter<TextConverter<PyWriter>>(outfp, [&](auto writer) {
              // This renderer takes the writer itself, not a unique_ptr, so the contents are moved
              // out and the emptied original dies with the lambda. PyConverter therefore finds the
              // live writer through outfp().
              return TextConverter<PyWriter>(std::move(*writer), common.codec, common.pageno,
                                             params, show);
            });
          }),
          py::arg("rsrcmgr"), py::arg("outfp"), py::arg("codec") = "utf-8",
          py::arg("pageno") = 1, py::arg("laparams") = py::none(),
          py::arg("showpageno") = false, py::arg("imagewriter") = py::none(),
          "__init__(self, rsrcmgr, outfp, codec=\"utf-8\", pageno=1, laparams=None, "
          "showpageno=False, imagewriter=None)\n--\n\n");
  add_converter_methods(cls);
  builder.add_class(std::move(cls));
}

// The defaults appear here, in the py::arg list and in the __init__ text. Only the py::arg values
// take effect, so all three must be kept in step.
constexpr const char* kHtmlDoc =
    "HTMLConverter(rsrcmgr, outfp, codec=\"utf-8\", pageno=1, laparams=None, scale=1.0, "
    "fontscale=1.0, layoutmode=\"normal\", showpageno=True, pagemargin=50, imagewriter=None, "
    "debug=0, rect_colors=None, text_colors=None)\n--\n\n"
    "HTMLConverter for converting layout to HTML.";

void add_html_converter(ModuleBuilder& builder) {
  py::class_<PyHTMLConverter> cls(builder.module(), "HTMLConverter",
                                  gc_support<PyHTMLConverter>(), kHtmlDoc);
  cls.def(
      py::init([](py::handle /*rsrcmgr*/, py::handle outfp, py::handle codec, py::handle pageno,
                  py::handle laparams, py::handle scale, py::handle fontscale,
                  py::handle layoutmode, py::handle showpageno, py::handle pagemargin,
                  py::handle /*imagewriter*/, py::handle debug, py::handle rect_colors,
                  py::handle text_colors) {
        const CommonArgs common = common_args(codec, pageno, laparams);
        const double scale_value = arg<double>(scale, "scale");
        const double fontscale_value = arg<double>(fontscale, "fontscale");
        std::string mode = arg<std::string>(layoutmode, "layoutmode");
        const bool show = arg<bool>(showpageno, "showpageno");
        const auto margin = arg<std::int32_t>(pagemargin, "pagemargin");
        const auto level = arg<std::int32_t>(debug, "debug");
        const std::optional<LAParams> params = engine_laparams(common);

        constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
        // The scales choose the factory. With scale=1.5 the difference is 0.5 and with_options is
        // used; with both at 1.0 it is 0 and with_debug is used. A scale of 1.0 plus epsilon
        // differs by exactly kEpsilon, which is not greater, so it counts as unscaled.
        const bool scaled = std::abs(scale_value - 1.0) > kEpsilon ||
                            std::abs(fontscale_value - 1.0) > kEpsilon;
        auto converter = make_converter<HTMLConverter>(outfp, [&](auto writer) {
          if (scaled) {
            return HTMLConverter::with_options(std::move(writer), common.codec, common.pageno,
                                               params, scale_value, fontscale_value);
          }
          return HTMLConverter::with_debug(std::move(writer), common.codec, common.pageno,
                                           params, level);
        });
        HTMLConverter& html = converter->renderer;
        // The setters run after construction, so they cannot affect a head that is already
        // written. Setting the scales again matters after with_debug, which was not given them: a
        // value within epsilon of 1.0 still arrives exactly as passed.
        html.set_layoutmode(std::move(mode));
        html.set_showpageno(show);
        html.set_pagemargin(margin);
        html.set_scale(scale_value);
        html.set_fontscale(fontscale_value);
        // A given map replaces the whole default one; the head stays written if one is refused.
        if (!rect_colors.is_none()) {
          html.set_rect_colors(py_any_to_string_map(rect_colors, "rect_colors"));
        } else if (level > 0) {
          // Reached only for None with a positive debug level; at level 0 or below the renderer
          // keeps its own map. It also covers the scaled case, where the factory is not told the
          // level: scale=2.0 with debug=1 gets its debug colours here.
          html.set_rect_colors(HTMLConverter::debug_rect_colors());
        }
        // Decided separately from the rectangles: debug=1 with only text_colors given uses that
        // map for text and the debug map for rectangles. An empty dict is not None, so it too
        // takes the first branch.
        if (!text_colors.is_none()) {
          html.set_text_colors(py_any_to_string_map(text_colors, "text_colors"));
        } else if (level > 0) {
          html.set_text_colors(HTMLConverter::debug_text_colors());
        }
        return converter;
      }),
      py::arg("rsrcmgr"), py::arg("outfp"), py::arg("codec") = "utf-8", py::arg("pageno") = 1,
      py::arg("laparams") = py::none(), py::arg("scale") = 1.0, py::arg("fontscale") = 1.0,
      py::arg("layoutmode") = "normal", py::arg("showpageno") = true,
      py::arg("pagemargin") = 50, py::arg("imagewriter") = py::none(), py::arg("debug") = 0,
      py::arg("rect_colors") = py::none(), py::arg("text_colors") = py::none(),
      "__init__(self, rsrcmgr, outfp, codec=\"utf-8\", pageno=1, laparams=None, scale=1.0, "
      "fontscale=1.0, layoutmode=\"normal\", showpageno=True, pagemargin=50, imagewriter=None, "
      "debug=0, rect_colors=None, text_colors=None)\n--\n\n");
  add_converter_methods(cls);
  builder.add_class(std::move(cls));
}

// XMLConverter and HOCRConverter: the same arguments, stripcontrol in force from the head on.
template <class Renderer>
void add_stripcontrol_converter(ModuleBuilder& builder, const char* name, const char* doc,
                                const char* init_doc) {
  using Value = PyConverter<Renderer>;
  // A renderer fits this template only if its with_options takes the writer, codec, page number,
  // layout parameters and one flag. HTMLConverter's takes two scales instead, so it needs its own
  // function.
  py::class_<Value> cls(builder.module(), name, gc_support<Value>(), doc);
  cls.def(py::init([](py::handle /*rsrcmgr*/, py::handle outfp, py::handle codec,
                      py::handle pageno, py::handle laparams, py::handle stripcontrol,
                      py::handle /*imagewriter*/) {
            const CommonArgs common = common_args(codec, pageno, laparams);
            // Converted before engine_laparams and before any writer exists, so a bad value leaves
            // the file object untouched.
            const bool strip = arg<bool>(stripcontrol, "stripcontrol");
            const std::optional<LAParams> params = engine_laparams(common);
            return make_converter<Renderer>(outfp, [&](auto writer) {
              return Renderer::with_options(std::move(writer), common.codec, common.pageno,
                                            params, strip);
            });
          }),
          py::arg("rsrcmgr"), py::arg("outfp"), py::arg("codec") = "utf-8",
          py::arg("pageno") = 1, py::arg("laparams") = py::none(),
          py::arg("stripcontrol") = false, py::arg("imagewriter") = py::none(), init_doc);
  add_converter_methods(cls);
  builder.add_class(std::move(cls));
}

}  // namespace

void add_converter_classes(ModuleBuilder& builder) {
  add_text_converter(builder);
  add_html_converter(builder);
  // The name given here becomes the Python class name, while messages take theirs from kClassName.
  // Nothing links the two, so a rename must change both.
  add_stripcontrol_converter<XMLConverter>(
      builder, "XMLConverter",
      "XMLConverter(rsrcmgr, outfp, codec=\"utf-8\", pageno=1, laparams=None, "
      "stripcontrol=False, imagewriter=None)\n--\n\n"
      "XMLConverter for converting layout to XML.",
      "__init__(self, rsrcmgr, outfp, codec=\"utf-8\", pageno=1, laparams=None, "
      "stripcontrol=False, imagewriter=None)\n--\n\n");
  // Shares its argument handling with XMLConverter, so a change in the template affects both
  // classes, and both pairs of signature texts must then follow.
  add_stripcontrol_converter<HOCRConverter>(
      builder, "HOCRConverter",
      "HOCRConverter(rsrcmgr, outfp, codec=\"utf-8\", pageno=1, laparams=None, "
      "stripcontrol=False, imagewriter=None)\n--\n\n"
      "HOCRConverter for converting layout to hOCR.",
      "__init__(self, rsrcmgr, outfp, codec=\"utf-8\", pageno=1, laparams=None, "
      "stripcontrol=False, imagewriter=None)\n--\n\n");
}

}  // namespace kordune::python
