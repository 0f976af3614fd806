/*
 * Flattens a nested tree of Python dicts into one list of (int, value) tuples. The walk resolves a
 * node, reads its own pairs and then recurses into its children, with every level appending to the
 * same list. Object numbers and dict identities seen so far are shared by the whole walk and stop
 * cycles and repeats, while a depth limit bounds the recursion.
 */
#include "python/document/number_tree_walk.h"

#include <optional>

#include "python/values/lenient_numbers.h"
#include "python/values/optional_attr.h"
#include "python/values/ordinary_errors.h"
#include "python/values/sequence_items.h"
#include "python/values/python_call.h"

namespace kordune::python {
namespace {

// The attributes `objid` and `resolve` of a reference object, or nothing when either is
// missing.
struct RefAttrs {
  py::object objid;
  py::object resolve;
};

std::optional<RefAttrs> ref_attrs(py::handle obj) {
  py::object objid = optional_attr(obj, "objid");
  if (!objid) return std::nullopt;
  py::object resolve = optional_attr(obj, "resolve");
  if (!resolve) return std::nullopt;
  return RefAttrs{std::move(objid), std::move(resolve)};
}

// The length of `value` when it is a sequence whose length can be taken.
std::optional<Py_ssize_t> length_if_sequence(py::handle value) {
  if (!PySequence_Check(value.ptr())) return std::nullopt;
  Py_ssize_t length = PySequence_Size(value.ptr());
  if (length < 0) {
    // The failed length call left a Python error pending, which must not leak into the calls that
    // follow.
    clear_ordinary_error();
    return std::nullopt;
  }
  return length;
}

// The entry `key` of a dict (or dict subclass), or a null object.
py::object dict_entry(py::handle dict, const char* key) {
  // The lookup gives a borrowed reference; the caller gets an owned one, since resolving runs
  // Python code that may change the dict.
  PyObject* value = PyDict_GetItemString(dict.ptr(), key);
  return value ? py::reinterpret_borrow<py::object>(value) : py::object();
}

}  // namespace

py::object resolve_pdf_obj(py::handle obj) {
  py::object current = py::reinterpret_borrow<py::object>(obj);
  for (int step = 0;; ++step) {
    std::optional<RefAttrs> ref = ref_attrs(current);
    if (!ref) return current;
    // Steps 0 to 63 may call `resolve`. The test follows ref_attrs, so a chain that ends after
    // exactly 64 calls still yields its object.
    if (step == kMaxResolveSteps) return py::none();
    PyObject* resolved =
        unwinding_stops_here([&] { return PyObject_CallNoArgs(ref->resolve.ptr()); });
    if (!resolved) {
      clear_ordinary_error();
      return py::none();
    }
    current = py::reinterpret_steal<py::object>(resolved);
  }
}

py::list NumberTreeWalk::run(py::handle root) {
  visit(root, 0);
  return out_;
}

void NumberTreeWalk::visit(py::handle node, int depth) {
  // The root has depth 0, so nodes at depth 256 are still read and those at 257 are dropped.
  if (depth > kMaxNumberTreeDepth) return;
  if (std::optional<RefAttrs> ref = ref_attrs(node)) {
    if (PyLong_Check(ref->objid.ptr())) {
      std::optional<std::int64_t> objid = lenient_int64(ref->objid);
      // A repeated object number ends here, before `resolve` is called again. An `objid` that
      // gives no int64 leaves the check to the identity set below.
      if (objid && !visited_objids_.insert(*objid).second) return;
    }
  }
  py::object resolved = resolve_pdf_obj(node);
  if (!PyDict_Check(resolved.ptr())) return;
  // Catches what object numbers cannot: direct dicts, and different references that lead to one
  // dict.
  if (!walked_nodes_.insert(resolved.ptr()).second) return;
  held_.push_back(resolved);

  if (py::object nums = dict_entry(resolved, "Nums")) read_nums(resolve_pdf_obj(nums));
  if (py::object kids_entry = dict_entry(resolved, "Kids")) {
    py::object kids = resolve_pdf_obj(kids_entry);
    std::optional<Py_ssize_t> length = length_if_sequence(kids);
    if (!length) return;
    for (Py_ssize_t i = 0; i < *length; ++i) {
      visit(sequence_item(kids, i), depth + 1);
      check_.item_read();
    }
  }
}

void NumberTreeWalk::read_nums(py::handle nums) {
  std::optional<Py_ssize_t> length = length_if_sequence(nums);
  if (!length || *length < 2) return;
  // Keys sit at even positions with their values after them; a length of 5 reads the pairs at 0
  // and 2 and ignores the last item.
  for (Py_ssize_t i = 0; i + 1 < *length; i += 2) {
    std::optional<std::int64_t> key = lenient_int64(resolve_pdf_obj(sequence_item(nums, i)));
    // An unusable key drops its pair only. The value is stored as found, so a reference stays
    // unresolved.
    if (key) out_.append(py::make_tuple(*key, sequence_item(nums, i + 1)));
    check_.item_read();
  }
}

}  // namespace kordune::python
