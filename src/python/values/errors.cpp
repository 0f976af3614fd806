/*
 * Joins context and engine text with no separator, then throws what pybind11 translates to
 * ValueError.
 */
#include "python/values/errors.h"

#include <string>

namespace kordune::python {

void raise_pdf_error(std::string_view context, const PdfError& error) {
  std::string message(context);
  message += error.message();
  throw pybind11::value_error(message);
}

}  // namespace kordune::python
