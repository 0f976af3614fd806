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
  for (const auto& entry : made.by_reference) {
    if (values_.by_reference.contains(entry.first)) return false;
  }
  for (const auto& entry : made.by_value) {
    auto stored = values_.by_value.find(entry.first);
    if (stored != values_.by_value.end() && stored->second.live()) return false;
  }
  // Room first (this may throw, before anything moved); moving the nodes then allocates nothing.
  values_.by_reference.reserve(values_.by_reference.size() + made.by_reference.size());
  values_.by_value.reserve(values_.by_value.size() + made.by_value.size());
  while (!made.by_reference.empty()) {
    values_.by_reference.insert(made.by_reference.extract(made.by_reference.begin()));
  }
  while (!made.by_value.empty()) {
    auto node = made.by_value.extract(made.by_value.begin());
    // An entry whose value is gone stands for nothing: the new one takes its place.
    if (auto stored = values_.by_value.find(node.key()); stored != values_.by_value.end()) {
      stored->second = std::move(node.mapped());
    } else {
      values_.by_value.insert(std::move(node));
    }
  }
  return true;
}

int SharedObjectValues::traverse(visitproc visit, void* arg) const {
  for (const auto& entry : values_.by_reference) Py_VISIT(entry.second.ptr());
  for (const auto& entry : values_.by_value) Py_VISIT(entry.second.value.ptr());
  return 0;
}

void SharedObjectValues::clear() {
  // The values are dropped after the store is emptied: their finalizers may use it again.
  ConvertedObjects dropped;
  std::swap(dropped, values_);
}

}  // namespace kordune::python
