// repair_pdf: the box repair over the raw bytes of a file, a buffer or a file object.
#include <vector>

#include "core/document/box_repair.h"
#include "python/api/extract_args.h"
#include "python/api/extract_functions.h"
#include "python/values/errors.h"
#include "python/values/pdf_input.h"
#include "python/values/without_interpreter_lock.h"

namespace kordune::python {
namespace {

PyObject* py_repair_pdf(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> py::object {
    auto slots = bind_args<1>("repair_pdf", {"data"}, 1, args, nargs, kwnames);
    // A path found on the way plays no part.
    BytesAndPath input = read_bytes_and_path(slots[0]);
    Result<std::vector<std::uint8_t>> repaired;
    {
      // The bytes are this call's own copy.
      WithoutInterpreterLock unlocked;
      repaired = repair_bytes(input.bytes);
    }
    if (!repaired) raise_pdf_error("repair failed: ", repaired.error());
    return py::bytes(reinterpret_cast<const char*>(repaired->data()), repaired->size());
  });
}

}  // namespace

void add_repair_function(ModuleBuilder& builder) {
  builder.def_fastcall("repair_pdf", &py_repair_pdf,
                       "repair_pdf(data)\n--\n\nRepair a PDF and return the repaired bytes.");
}

}  // namespace kordune::python
