#include "python/values/shared_object_values.h"

namespace kordune::python {

py::object SharedObjectValues::convert(ToPyOptions options, const Build& build) {
  options.keep_cycles = true;
  // One value per object, whichever generation a reference names: lookups ignore it.
  options.key_by_number = true;
  options.finished = &values_;
  for (;;) {
    ConvertedObjects made;
    options.made = &made;
    py::object value = build(options);
    if (store(made)) return value;
    // What this build made is dropped here; the next one finds the stored values instead.
  }
}

bool SharedObjectValues::store(ConvertedObjects& made) {
  for (const auto& entry : made) {
    if (values_.contains(entry.first)) return false;
  }
  // Room first (this may throw, before anything moved); moving the nodes then allocates nothing.
  values_.reserve(values_.size() + made.size());
  while (!made.empty()) values_.insert(made.extract(made.begin()));
  return true;
}

int SharedObjectValues::traverse(visitproc visit, void* arg) const {
  for (const auto& entry : values_) Py_VISIT(entry.second.ptr());
  return 0;
}

void SharedObjectValues::clear() {
  // The values are dropped after the store is emptied: their finalizers may use it again.
  ConvertedObjects dropped;
  dropped.swap(values_);
}

}  // namespace kordune::python
