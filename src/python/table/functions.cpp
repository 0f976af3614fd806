/*
 * Turns Python arguments into plain C++ values, runs table extraction on them and converts the
 * tables back into Python lists. The entry points share the parsers of params.h, and the two that
 * take a document report a failed Result through raise_pdf_error. In those two, every argument is
 * converted before the extraction starts and no result is converted until it has ended. The order
 * of the conversions decides which error a caller sees when several arguments are wrong.
 */
#include "python/table/functions.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "core/api/extract_tables.h"
#include "core/arena/page_arena.h"
#include "core/layout/table/table_finder.h"
#include "python/document/checks.h"
#include "python/table/page_objects.h"
#include "python/table/params.h"
#include "python/table/values.h"
#include "python/values/args.h"
#include "python/values/blocking_call.h"
#include "python/values/errors.h"
#include "python/values/without_interpreter_lock.h"

namespace kordune::python {
namespace {

ExtractOptions options_with(std::optional<LAParams> laparams) {
  ExtractOptions options;
  options.laparams = std::move(laparams);
  return options;
}

py::list extract_tables_from_document(py::object doc_arg, py::object geometries,
                                      py::object table_settings, py::object laparams_arg) {
  PDFDocument::Ptr doc = document_arg(doc_arg, "doc");
  // Checked before table_settings is parsed although converted after it, so an error found here
  // comes ahead of any in table_settings.
  check_laparams_arg(laparams_arg, "laparams");
  const table::TableSettings settings = parse_table_settings(table_settings);
  const ExtractOptions options = options_with(laparams_of(laparams_arg));
  const std::vector<table::PageGeometry> parsed = parse_page_geometries(geometries);
  // Comes after the conversions, so a bad argument is reported before a problem with the document.
  require_catalog(*doc, kExtractTablesFailed);
  // Everything the pages need is converted; the workers touch no Python object.
  Result<std::vector<PageTables>> pages = run_blocking_call(kExtractTablesFailed, [&] {
    // The lambda borrows these locals by reference, so they must stay in place until
    // run_blocking_call returns.
    return extract_tables_with_document_geometries(doc, options, settings, parsed);
  });
  if (!pages) raise_pdf_error(kExtractTablesFailed, pages.error());
  // Created at full length with unfilled slots: each index has to be set before the list reaches
  // Python code.
  py::list out(pages->size());
  for (std::size_t i = 0; i < pages->size(); ++i) out[i] = page_tables_to_py((*pages)[i]);
  return out;
}

// The one-page core call, its failure as the text the Python error carries.
Result<PageTables> extract_tables_core_impl(const PDFDocument& doc, std::size_t page_index,
                                            const table::PageGeometry& geometry,
                                            const ExtractOptions& options,
                                            const table::TableSettings& settings) {
  const ExtractOptions copy = options;
  return extract_tables_for_page_indexed(doc, page_index, geometry, copy, settings);
}

// Takes the geometry as separate arguments and reads the boxes with arg, not with parse_bbox, so
// their error texts need not match those of the other two functions.
py::list extract_tables_core(py::object doc_arg, py::object page_index_arg,
                             py::object page_bbox_arg, py::object mediabox_arg,
                             py::object initial_doctop_arg, py::object table_settings,
                             py::object laparams_arg, py::object force_crop_arg) {
  PDFDocument::Ptr doc = document_arg(doc_arg, "doc");
  // No upper bound is checked here; an index past the last page goes to the core call as it is.
  const auto page_index = arg<std::size_t>(page_index_arg, "page_index");
  const auto page_bbox = arg<std::array<double, 4>>(page_bbox_arg, "page_bbox");
  const auto mediabox = arg<std::array<double, 4>>(mediabox_arg, "mediabox");
  const auto initial_doctop = arg<double>(initial_doctop_arg, "initial_doctop");
  check_laparams_arg(laparams_arg, "laparams");
  const auto force_crop = arg<bool>(force_crop_arg, "force_crop");
  const table::TableSettings settings = parse_table_settings(table_settings);
  const ExtractOptions options = options_with(laparams_of(laparams_arg));
  const table::PageGeometry geometry =
      make_page_geometry(page_bbox, mediabox, initial_doctop, force_crop);
  // Declared outside the block so that the result outlives the unlocked scope: raising the error
  // and building the list both need the interpreter lock back.
  Result<PageTables> tables;
  {
    // The page runs on this thread over converted values only.
    WithoutInterpreterLock unlocked;
    tables = extract_tables_core_impl(*doc, page_index, geometry, options, settings);
  }
  if (!tables) raise_pdf_error(kExtractTablesFailed, tables.error());
  return page_tables_to_py(*tables);
}

py::list extract_tables_from_page_objects(py::object objects, py::object page_bbox_arg,
                                          py::object mediabox_arg, py::object initial_doctop_arg,
                                          py::object table_settings, py::object force_crop_arg) {
  const auto initial_doctop = arg<double>(initial_doctop_arg, "initial_doctop");
  const auto force_crop = arg<bool>(force_crop_arg, "force_crop");
  const table::TableSettings settings = parse_table_settings(table_settings);
  // A wrong item type is reported with the argument's name in front. The name also goes to
  // parse_bbox, whose shape error is a ValueError and so gets no such prefix.
  const auto box = [](py::handle value, const char* name) {
    return within([name] { return argument_place(name); },
                  [&] { return parse_bbox(value, name); });
  };
  const std::array<double, 4> page_bbox = box(page_bbox_arg, "page_bbox");
  const std::array<double, 4> mediabox = box(mediabox_arg, "mediabox");
  if (!PyDict_Check(objects.ptr())) raise_value("page objects must be a dict");
  // Must live until the tables are converted: the characters hold keys of texts interned here, so
  // reading and extraction have to share this one arena.
  PageArena arena;
  // initial_doctop serves here and again in the geometry. With 792, a character at top 10 that has
  // no doctop of its own gets 802.
  PageObjects page = page_objects_from_py(objects, initial_doctop, arena);
  const table::PageGeometry geometry =
      make_page_geometry(page_bbox, mediabox, initial_doctop, force_crop);
  // The lock stays held: the call is short and its inputs were read from Python just now.
  return page_tables_to_py(table::extract_tables_from_objects(
      std::move(page.chars), std::move(page.edges), geometry, settings, arena));
}

// The first line, up to the "--" marker, is the form CPython reads as a text signature. Its
// defaults repeat those in add_table_functions by hand, so change both together.
constexpr const char* kDocumentDoc =
    "extract_tables_from_document(doc, geometries, table_settings=None, laparams=None)\n--\n\n"
    "Extract tables from a document using per-page geometry.";
constexpr const char* kCoreDoc =
    "_extract_tables_core(doc, page_index, page_bbox, mediabox, initial_doctop=0.0, "
    "table_settings=None, laparams=None, force_crop=False)\n--\n\n"
    "Extract the tables of one page of a document with the module's own table extraction.";
constexpr const char* kObjectsDoc =
    "_extract_tables_from_page_objects(objects, page_bbox, mediabox, initial_doctop=0.0, "
    "table_settings=None, force_crop=False)\n--\n\n"
    "Extract tables from page objects.";

}  // namespace

// The py::arg entries match the C++ parameters by position, so reordering either side alone would
// bind values to the wrong names. The None defaults reach the parsers as None objects, not as null
// handles.
void add_table_functions(ModuleBuilder& builder) {
  builder.def("extract_tables_from_document", &extract_tables_from_document, kDocumentDoc,
              py::arg("doc"), py::arg("geometries"), py::arg("table_settings") = py::none(),
              py::arg("laparams") = py::none());
  builder.def("_extract_tables_core", &extract_tables_core, kCoreDoc, py::arg("doc"),
              py::arg("page_index"), py::arg("page_bbox"), py::arg("mediabox"),
              py::arg("initial_doctop") = 0.0, py::arg("table_settings") = py::none(),
              py::arg("laparams") = py::none(), py::arg("force_crop") = false);
  builder.def("_extract_tables_from_page_objects", &extract_tables_from_page_objects, kObjectsDoc,
              py::arg("objects"), py::arg("page_bbox"), py::arg("mediabox"),
              py::arg("initial_doctop") = 0.0, py::arg("table_settings") = py::none(),
              py::arg("force_crop") = false);
}

}  // namespace kordune::python
