// The Python class Arcfour: RC4 whose key stream continues across process() calls.
#include <atomic>
#include <memory>
#include <vector>

#include "core/codec/arcfour.h"
#include "python/codec/bytes.h"
#include "python/codec/classes.h"
#include "python/values/args.h"
#include "python/values/bound_class.h"
#include "python/values/without_interpreter_lock.h"

namespace kordune::python {
namespace {

struct PyArcfour {
  using bound_value_tag = BoundValueTag;
  explicit PyArcfour(Arcfour c) : cipher(std::move(c)) {}
  Arcfour cipher;
  // Set while a process() call runs (it releases the interpreter lock), so that a second call
  // fails at once instead of interleaving the key stream.
  std::atomic<bool> busy{false};
};

class Borrow {
 public:
  explicit Borrow(PyArcfour& self) : self_(self) {
    if (self_.busy.exchange(true)) {
      PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
      throw py::error_already_set();
    }
  }
  ~Borrow() { self_.busy.store(false); }
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;

 private:
  PyArcfour& self_;
};

std::unique_ptr<PyArcfour> make_arcfour(py::handle key) {
  const std::vector<std::uint8_t> bytes = bytes_from_py(key, "Arcfour");
  if (bytes.empty() || bytes.size() > Arcfour::kMaxKeyLength) {
    raise_value("RC4 key must be 1-256 bytes");
  }
  Result<Arcfour> cipher = Arcfour::create(bytes);
  if (!cipher) raise_value("RC4 key must be 1-256 bytes");
  return std::make_unique<PyArcfour>(std::move(*cipher));
}

py::bytes process(py::handle self_obj, py::handle data) {
  PyArcfour& self = value_of<PyArcfour>(self_obj);
  Borrow borrow(self);
  const std::vector<std::uint8_t> input = bytes_from_py(data, "Arcfour.process");
  std::vector<std::uint8_t> output;
  {
    // The input is our copy, and the borrow keeps other callers off the cipher state.
    WithoutInterpreterLock release;
    output = self.cipher.process(input);
  }
  return py::bytes(reinterpret_cast<const char*>(output.data()), output.size());
}

}  // namespace

void add_arcfour_class(ModuleBuilder& builder) {
  py::class_<PyArcfour> cls(builder.module(), "Arcfour", "Arcfour(key)\n--\n\n");
  cls.def(py::init(&make_arcfour), "__init__(self, key)\n--\n\n", py::arg("key"));
  cls.def("process", &process, "process(self, data)\n--\n\n", py::arg("data"));
  builder.add_class(std::move(cls));
}

}  // namespace kordune::python
