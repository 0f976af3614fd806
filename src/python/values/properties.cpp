/*
 * Supplies a deleter that takes self, ignores it and always raises.
 */
#include "python/values/properties.h"

namespace kordune::python {

py::cpp_function cant_delete_attribute() {
  return py::cpp_function([](py::handle) { throw py::attribute_error("can't delete attribute"); });
}

}  // namespace kordune::python
