#include "python/values/interning.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "core/utils/built_once.h"
#include "python/values/literals.h"

namespace kordune::python {
namespace {

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept {
    return std::hash<std::string_view>{}(name);
  }
};

// A lock around a map from name bytes to one stored object. Entries are never removed, and the
// table holds a reference to each stored object, so a stored pointer stays valid for good.
// The lock only guards map operations and is never held while Python code can run: a thread
// holding it cannot be waiting for the interpreter lock, so no thread can deadlock on it.
template <class Object>
class InternTable {
 public:
  py::object intern(std::string_view name) {
    if (PyObject* stored = lookup(name)) return py::reinterpret_borrow<py::object>(stored);
    // Creating the object may run Python code (a garbage collection), so it happens outside
    // the lock; when another thread stored one for the same name meanwhile, theirs is kept.
    py::object fresh = py::cast(Object{std::string(name)});
    PyObject* stored = nullptr;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      auto [it, inserted] = entries_.try_emplace(std::string(name), fresh.ptr());
      if (inserted) fresh.inc_ref();  // the table's own reference
      stored = it->second;
    }
    return py::reinterpret_borrow<py::object>(stored);
  }

 private:
  PyObject* lookup(std::string_view name) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : it->second;
  }

  std::mutex mutex_;
  std::unordered_map<std::string, PyObject*, NameHash, std::equal_to<>> entries_;
};

// What each table is called (its build's name, which the tests watch for).
template <class Object>
constexpr const char* kTableName = nullptr;
template <>
constexpr const char* kTableName<PyPSLiteral> = "literal interning table";
template <>
constexpr const char* kTableName<PyPSKeyword> = "keyword interning table";

// Created on first use and never destroyed: the stored objects must outlive every holder,
// including static destructors that run after the interpreter is gone.
template <class Object>
InternTable<Object>& table() {
  static constinit BuiltOnce<InternTable<Object>> instance(kTableName<Object>);
  return instance.get([] { return new InternTable<Object>(); });
}

}  // namespace

py::object intern_psliteral(std::string_view name) {
  return table<PyPSLiteral>().intern(name);
}

py::object intern_pskeyword(std::string_view name) {
  return table<PyPSKeyword>().intern(name);
}

}  // namespace kordune::python
