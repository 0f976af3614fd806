#include "python/values/blocking_call.h"

#include <string>

#include "python/values/args.h"

namespace kordune::python {

std::unique_ptr<CallScope> enter_blocking_call(std::string_view prefix) {
  std::unique_ptr<CallScope> call = CallScope::enter();
  if (!call) raise_shutting_down(prefix);
  return call;
}

void raise_shutting_down(std::string_view prefix) {
  raise_value(std::string(prefix) + "the interpreter is shutting down");
}

}  // namespace kordune::python
