// The Python class PDFDocument: its registration and docstrings. The members live in
// pdf_document_open.cpp, pdf_document_objects.cpp and pdf_document_pages.cpp.
#include "python/document/pdf_document.h"

#include "python/document/classes.h"
#include "python/document/pdf_document_members.h"

namespace kordune::python {
namespace {

namespace members = document_members;

// CPython takes the text before the "--" line as the signature and the rest as the docstring. The
// defaults shown repeat those given to py::arg at registration, so the two must change together.
constexpr const char* kClassDoc =
    "PDFDocument(data, password=\"\", caching=True)\n--\n\n"
    "PDF Document - main entry point for PDF parsing.\n\n"
    "Creates a document from PDF bytes and provides access to pages.";

constexpr const char* kFromPathDoc =
    "from_path(cls, path, password=\"\", caching=True)\n--\n\n"
    "Create a new PDFDocument from a file path using memory-mapped I/O.\n\n"
    "Args:\n"
    "    path: Path to PDF file\n"
    "    password: Optional password for encrypted PDFs (default: empty)\n\n"
    "Returns:\n"
    "    PDFDocument instance\n\n"
    "Raises:\n"
    "    ValueError: If the PDF cannot be parsed";

// A property is not called, so its text has no signature line.
constexpr const char* kInfoDoc =
    "Get document info dictionaries.\n\n"
    "Returns:\n"
    "    List of dictionaries containing document metadata (Producer, Creator, etc.)";

constexpr const char* kGetPagesDoc =
    "get_pages(self)\n--\n\n"
    "Get the pages of the document, all read before the list is returned.\n\n"
    "Returns:\n"
    "    List of PDFPage objects";

using DocumentClass = py::class_<PyPDFDocument>;

// A true class method, so that its signature reads without the class argument.
void add_from_path(DocumentClass& cls) {
  py::cpp_function from_path(
      [](py::handle /*cls*/, py::object path, py::object password, py::object caching) {
        // The class argument is unused: the result is a plain PDFDocument even when the call is
        // made through a subclass.
        return members::open_from_path(path, password, caching);
      },
      py::name("from_path"), py::is_method(cls), py::arg("path"), py::arg("password") = "",
      py::arg("caching") = true, kFromPathDoc);
  // PyClassMethod_New returns a new reference, which is why it is stolen below. Without this
  // wrapper the function would be bound to an instance, and a call on the class would lack its
  // first argument.
  PyObject* method = PyClassMethod_New(from_path.ptr());
  if (!method) throw py::error_already_set();
  cls.attr("from_path") = py::reinterpret_steal<py::object>(method);
}

}  // namespace

int PyPDFDocument::traverse(visitproc visit, void* arg) const {
  for (const auto& entry : resolved_cache) Py_VISIT(entry.second.ptr());
  // One value can sit in both maps. Each map holds its own reference, and the collector must be
  // told of each one to recognise a cycle.
  for (const auto& entry : resolved_values) Py_VISIT(entry.second.value.ptr());
  // The pointer is null in a moved-from document, which then has nothing more to report.
  if (page_values) return page_values->traverse(visit, arg);
  return 0;
}

void PyPDFDocument::clear() {
  // Values are dropped after the maps are emptied: their finalizers may use this object again.
  std::unordered_map<std::uint32_t, py::object> dropped;
  // The swap leaves a valid empty map, so a finalizer that calls getobj meets no half-destroyed
  // entries. `inner` is left in place, so such a call still has a core document to read.
  dropped.swap(resolved_cache);
  std::unordered_map<const PDFObject*, ConvertedObjects::Made> dropped_values;
  dropped_values.swap(resolved_values);
  // Runs while both locals still hold their values; they are released at the closing brace, when
  // the maps and the page stores are already empty.
  if (page_values) page_values->clear();
}

int PageValueStores::traverse(visitproc visit, void* arg) const {
  // A nonzero result from the visitor must end the traversal and be passed up unchanged; Py_VISIT
  // does the same by returning from this function.
  if (int visited = attrs.traverse(visit, arg)) return visited;
  if (int visited = annots.traverse(visit, arg)) return visited;
  // Only the Python value is reported; the SharedDict beside it is a core dictionary that keeps
  // the key's address in use.
  for (const auto& entry : resources) Py_VISIT(entry.second.second.ptr());
  return 0;
}

void PageValueStores::clear() {
  attrs.clear();
  annots.clear();
  // The values are dropped after the map is emptied: their finalizers may use it again.
  std::unordered_map<const Dict*, std::pair<SharedDict, py::object>> dropped;
  // Each SharedDict moves out together with its value, so no key is left in the map without the
  // dictionary it points to.
  dropped.swap(resources);
}

const PDFDocument::Ptr* core_document_of(py::handle value) {
  // The type test comes first so that an unrelated object gives null instead of reaching value_of.
  // Instances of subclasses pass it too.
  if (!py::isinstance<PyPDFDocument>(value)) return nullptr;
  return &value_of<PyPDFDocument>(value).inner;
}

void add_document_class(ModuleBuilder& builder) {
  // gc_support is needed because a cached value can hold this document while the document holds
  // the value, a cycle that reference counting alone never frees.
  DocumentClass cls(builder.module(), "PDFDocument", gc_support<PyPDFDocument>(), kClassDoc);
  cls.def(py::init([](py::object data, py::object password, py::object caching) {
            return members::open_from_data(data, password, caching);
          }),
          "__init__(self, data, password=\"\", caching=True)\n--\n\n", py::arg("data"),
          py::arg("password") = "", py::arg("caching") = true);
  add_from_path(cls);
  // Takes `self` as a handle, because the converted values are given the Python object itself.
  // Members such as page_count need only the C++ value and take that instead.
  cls.def("getobj", &members::getobj,
          "getobj(self, objid)\n--\n\nResolve an indirect object by ID.", py::arg("objid"));
  cls.def("get_page", &members::get_page,
          "get_page(self, index)\n--\n\nGet a single page by index.", py::arg("index"));
  cls.def("get_pages", &members::get_pages, kGetPagesDoc);
  cls.def("page_count", &members::page_count,
          "page_count(self)\n--\n\nGet the total number of pages in the document.");
  cls.def("get_page_labels", &members::get_page_labels,
          "get_page_labels(self)\n--\n\nGet page labels for the document (as a list).");
  cls.def("page_mediaboxes", &members::page_mediaboxes,
          "page_mediaboxes(self)\n--\n\nGet mediaboxes for all pages in the document.");
  // Computed at each access, so two reads give two separate lists. References are resolved here,
  // whereas `xrefs` and `catalog` keep them.
  cls.def_property_readonly("info", &members::info, kInfoDoc);
  cls.def_property_readonly("xrefs", &members::xrefs,
                            "Get xref trailers as raw PDF objects (references preserved).");
  cls.def_property_readonly("xref_objids", &members::xref_objids,
                            "Get object IDs for each xref table.");
  cls.def_property_readonly("xref_fallbacks", &members::xref_fallbacks,
                            "Get fallback flags for each xref table.");
  cls.def_property_readonly("catalog", &members::catalog, "Get document catalog dictionary.");
  // Comes last because it moves `cls` away; members have to be defined before it.
  builder.add_class(std::move(cls));
}

}  // namespace kordune::python
