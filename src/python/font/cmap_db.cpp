// The Python classes CMapDB (CMap name predicates, and predefined maps read from CMap data
// files) and EncodingDB (the code-to-text maps of simple fonts). Neither can be instantiated:
// all their operations are class methods.
#include "python/font/cmap_db.h"

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/font/cmap_data_file.h"
#include "core/font/cmap_db.h"
#include "core/font/encoding_db.h"
#include "core/utils/text.h"
#include "python/font/cmap.h"
#include "python/values/args.h"
#include "python/values/class_method.h"
#include "python/values/lossy_text.h"
#include "python/values/object_from_py.h"
#include "python/values/ordinary_errors.h"
#include "python/values/pdf_file.h"

namespace kordune::python {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDefaultCMapDir = "/usr/share/pdfminer/";

std::string without_nul(std::string name) {
  std::erase(name, '\0');
  return name;
}

// The directory "cmap" beside the module file: the file's parent joined with "cmap", or the
// relative "cmap" when the text has no parent directory ("__init__.py", "" or "/").
fs::path package_cmap_dir(std::string_view module_file) {
  while (module_file.size() > 1 && module_file.back() == '/') module_file.remove_suffix(1);
  const std::size_t slash = module_file.rfind('/');
  if (module_file == "/" || slash == std::string_view::npos) return "cmap";
  std::string_view parent = module_file.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  return fs::path(parent.empty() ? std::string_view("/") : parent) / "cmap";
}

// CMAP_PATH (one directory, not split; "/usr/share/pdfminer/" when unset or not UTF-8), then
// the "cmap" directory of the pdfminer package, whose import errors propagate.
std::vector<fs::path> cmap_search_dirs() {
  std::vector<fs::path> dirs;
  const char* cmap_path = std::getenv("CMAP_PATH");
  dirs.emplace_back(cmap_path && is_valid_utf8(cmap_path) ? cmap_path : kDefaultCMapDir);
  py::object module_file = py::module_::import("pdfminer").attr("__file__");
  std::string module_path = Converter<std::string>::from(module_file);
  refuse_embedded_nul(module_path);
  dirs.push_back(package_cmap_dir(module_path));
  return dirs;
}

[[noreturn]] void raise_cmap_data_error(const CMapDataError& error) {
  py::str message = text_to_py(error.message);
  PyErr_SetObject(error.kind == CMapDataError::Kind::NotFound ? PyExc_KeyError : PyExc_ValueError,
                  message.ptr());
  throw py::error_already_set();
}

py::object get_cmap(std::string name) {
  name = without_nul(std::move(name));
  if (CMapDB::is_identity_cmap_byte(name)) {
    return dyn_cmap_to_py(IdentityCMapByte(CMapDB::is_vertical(name)));
  }
  if (CMapDB::is_identity_cmap(name)) {
    return dyn_cmap_to_py(IdentityCMap(CMapDB::is_vertical(name)));
  }
  const std::vector<fs::path> dirs = cmap_search_dirs();
  CMapDataResult<CMap> cmap = load_cmap_data(dirs, name);
  if (!cmap) raise_cmap_data_error(cmap.error());
  return cmap_to_py(std::move(*cmap));
}

py::object get_unicode_map(std::string name, bool vertical) {
  name = without_nul(std::move(name));
  const std::vector<fs::path> dirs = cmap_search_dirs();
  CMapDataResult<UnicodeMapData> map = load_unicode_map_data(dirs, name, vertical);
  if (!map) raise_cmap_data_error(map.error());
  return unicode_map_to_py(std::move(*map));
}

// A name predicate of CMapDB as a class method.
template <class Class>
void def_predicate(Class& cls, const char* name, bool (*predicate)(std::string_view)) {
  def_classmethod(
      cls, name,
      [predicate](py::handle, py::object value) {
        return predicate(arg<std::string>(value, "name"));
      },
      (std::string(name) + "(cls, name)\n--\n\n").c_str(), py::arg("cls"), py::arg("name"));
}

// The Differences entry of an item: a code for an int 0 to 255, else a name for an item that has
// one (psliteral_name); nothing for other items.
std::optional<DiffEntry> diff_entry(py::handle item) {
  if (PyLong_CheckExact(item.ptr())) {
    // Read without raising (an int out of range would cost an exception a time); an int has
    // no name.
    int overflow = 0;
    const long value = PyLong_AsLongAndOverflow(item.ptr(), &overflow);
    if (overflow == 0 && value >= 0 && value <= 255) {
      return DiffEntry::code(static_cast<std::uint8_t>(value));
    }
    return std::nullopt;
  }
  try {
    return DiffEntry::code(Converter<std::uint8_t>::from(item));
  } catch (py::error_already_set& error) {
    rethrow_unless_ordinary(error);  // else not a code: perhaps a name
  }
  if (std::optional<std::string> name = psliteral_name(item)) {
    return DiffEntry::name(std::move(*name));
  }
  return std::nullopt;
}

// The Differences entries of a sequence: a code for every item that is an int 0 to 255, a name
// for every item that has one (psliteral_name); other items are skipped. Any other iterable (a
// generator, a dict) is refused rather than dropped; a value that cannot be iterated holds no
// differences and is ignored.
std::vector<DiffEntry> diff_entries(py::handle diff) {
  std::vector<DiffEntry> entries;
  if (diff.is_none()) return entries;
  if (!PySequence_Check(diff.ptr())) {
    PyObject* iterator = PyObject_GetIter(diff.ptr());
    if (iterator == nullptr) {
      if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
      PyErr_Clear();
      return entries;
    }
    Py_DECREF(iterator);
    raise_type("argument 'diff': expected a sequence of codes and glyph names (a list or a "
               "tuple), not '" + type_name_of(diff) + "'");
  }
  const Py_ssize_t size = sequence_length(diff);
  LoopSignalCheck check;
  for (Py_ssize_t i = 0; i < size; ++i) {
    if (std::optional<DiffEntry> entry = diff_entry(sequence_item(diff, i))) {
      entries.push_back(std::move(*entry));
    }
    check.item_read();
  }
  return entries;
}

py::dict get_encoding(const std::string& name, py::handle diff) {
  const std::vector<DiffEntry> entries = diff_entries(diff);
  py::dict out;
  for (const auto& [code, text] : EncodingDB::get_encoding(name, entries)) {
    out[py::int_(code)] = text_to_py(text);
  }
  return out;
}

}  // namespace

void add_cmap_db_classes(ModuleBuilder& builder) {
  py::class_<PyCMapDB> cmap_db(builder.module(), "CMapDB", py::is_final(),
                               "Lookup of CMaps by name.");
  def_predicate(cmap_db, "is_identity_cmap", &CMapDB::is_identity_cmap);
  def_predicate(cmap_db, "is_identity_cmap_byte", &CMapDB::is_identity_cmap_byte);
  def_predicate(cmap_db, "is_cjk_2byte_cmap", &CMapDB::is_cjk_2byte_cmap);
  def_predicate(cmap_db, "is_vertical", &CMapDB::is_vertical);
  def_classmethod(
      cmap_db, "get_cmap",
      [](py::handle, py::object name) { return get_cmap(arg<std::string>(name, "name")); },
      "get_cmap(cls, name)\n--\n\n", py::arg("cls"), py::arg("name"));
  def_classmethod(
      cmap_db, "get_unicode_map",
      [](py::handle, py::object name, py::object vertical) {
        std::string text = arg<std::string>(name, "name");
        return get_unicode_map(std::move(text), arg<bool>(vertical, "vertical"));
      },
      "get_unicode_map(cls, name, vertical=False)\n--\n\n", py::arg("cls"), py::arg("name"),
      py::arg("vertical") = false);
  builder.add_class(std::move(cmap_db));

  py::class_<PyEncodingDB> encoding_db(builder.module(), "EncodingDB", py::is_final(),
                                       "Encodings of simple fonts.");
  def_classmethod(
      encoding_db, "get_encoding",
      [](py::handle, py::object name, py::object diff) {
        return get_encoding(arg<std::string>(name, "name"), diff);
      },
      "get_encoding(cls, name, diff=None)\n--\n\n", py::arg("cls"), py::arg("name"),
      py::arg("diff") = py::none());
  builder.add_class(std::move(encoding_db));
}

}  // namespace kordune::python
