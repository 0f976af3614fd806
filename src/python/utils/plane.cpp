/*
 * Stores Python objects in the engine's spatial index and protects it from Python code that runs
 * in the middle of an operation. Adding reads an object's box through its attributes, which may
 * call back into the same index; a count kept by Borrow objects turns a conflicting call into a
 * RuntimeError. Searches copy their hits into a list of strong references, and iteration walks
 * such a list, so later changes to the index do not disturb it.
 */
#include "python/utils/plane.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/values/args.h"
#include "python/values/ordinary_errors.h"
#include "python/values/sequence_abc.h"

namespace kordune::python {
namespace {

// A tuple of four numbers, or nothing; errors met on the way are cleared.
std::optional<PlaneBox> box_from_bbox_attribute(PyObject* obj) {
  PyObject* bbox = PyObject_GetAttrString(obj, "bbox");
  if (!bbox) {
    clear_ordinary_error();
    return std::nullopt;
  }
  // Takes over the new reference before any return, and keeps the tuple alive while its borrowed
  // items are converted.
  py::object owned = py::reinterpret_steal<py::object>(bbox);
  if (!PyTuple_Check(bbox) || PyTuple_GET_SIZE(bbox) != 4) return std::nullopt;
  PlaneBox box{};
  for (Py_ssize_t i = 0; i < 4; ++i) {
    box[i] = PyFloat_AsDouble(PyTuple_GET_ITEM(bbox, i));
    // -1.0 is both a valid coordinate and the error mark, so only a pending error tells them
    // apart.
    if (box[i] == -1.0 && PyErr_Occurred()) {
      clear_ordinary_error();
      return std::nullopt;
    }
  }
  return box;
}

double coordinate(PyObject* obj, const char* name) {
  py::object value = py::reinterpret_steal<py::object>(PyObject_GetAttrString(obj, name));
  if (!value) throw py::error_already_set();
  double v = PyFloat_AsDouble(value.ptr());
  if (v == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  return v;
}

PyPlaneItem item_from_py(py::handle obj) {
  return PyPlaneItem{plane_box_from_py(obj), obj.ptr(), py::reinterpret_borrow<py::object>(obj)};
}

[[noreturn]] void raise_busy(const char* text) {
  PyErr_SetString(PyExc_RuntimeError, text);
  throw py::error_already_set();
}

}  // namespace

PlaneBox plane_box_from_py(py::handle obj) {
  if (std::optional<PlaneBox> box = box_from_bbox_attribute(obj.ptr())) return *box;
  PlaneBox box{};
  // Read in this order, so an object with neither form of box reports its missing x0.
  box[0] = coordinate(obj.ptr(), "x0");
  box[1] = coordinate(obj.ptr(), "y0");
  box[2] = coordinate(obj.ptr(), "x1");
  box[3] = coordinate(obj.ptr(), "y1");
  return box;
}

// The count is 0 when free, n with n readers and -1 with a writer. Both refusals come before it
// changes, since a constructor that throws gets no destructor call to restore it.
PyPlane::Borrow::Borrow(const PyPlane& plane, bool write) : plane_(plane), write_(write) {
  if (plane_.borrows_ < 0) raise_busy("Plane is already mutably borrowed");
  if (write_ && plane_.borrows_ > 0) raise_busy("Plane is already borrowed");
  plane_.borrows_ = write_ ? -1 : plane_.borrows_ + 1;
}

PyPlane::Borrow::~Borrow() { plane_.borrows_ = write_ ? 0 : plane_.borrows_ - 1; }

void PyPlane::add(py::handle obj) {
  Borrow borrow(*this, true);
  inner_.add(item_from_py(obj));
}

void PyPlane::extend(py::handle objs) {
  Borrow borrow(*this, true);
  PyObject* seq = objs.ptr();
  bool is_sequence = PyList_Check(seq) || PyTuple_Check(seq);
  if (!is_sequence) {
    const int answer = is_abc_sequence(seq);
    if (answer < 0) PyErr_WriteUnraisable(seq);
    is_sequence = answer > 0;
  }
  if (!is_sequence) {
    raise_type("'" + type_name_of(objs) + "' object cannot be converted to 'Sequence'");
  }
  const Py_ssize_t count = PySequence_Size(seq);
  if (count < 0) throw py::error_already_set();
  // Every box is read before the index changes, so a failure adds nothing.
  std::vector<PyPlaneItem> items;
  items.reserve(reserve_hint(seq, count));
  LoopSignalCheck check;
  // The count was fixed beforehand: items appended while boxes are read are ignored, and a list
  // that shrinks raises IndexError.
  for (Py_ssize_t i = 0; i < count; ++i) {
    py::object item = py::reinterpret_steal<py::object>(PySequence_GetItem(seq, i));
    if (!item) throw py::error_already_set();
    items.push_back(item_from_py(item));
    check.item_read();
  }
  inner_.extend(std::move(items));
}

bool PyPlane::remove(py::handle obj) {
  // Let go of once the index is free again: dropping the last reference may run a finalizer
  // that uses this index.
  py::object released;
  bool removed = false;
  {
    Borrow borrow(*this, true);
    for (std::size_t i = 0; i < inner_.size(); ++i) {
      const PyPlaneItem& item = inner_.item(i);
      // Matching is by identity, not equality. A dead entry keeps its old address, which a newer
      // object may now occupy, so it must be skipped. An object added twice loses only its first
      // live entry.
      if (!inner_.is_alive(i) || item.ptr != obj.ptr()) continue;
      removed = inner_.remove_by_id(i);
      released = std::move(item.obj);
      break;
    }
  }
  return removed;
}

py::list PyPlane::find(const PlaneBox& query) const {
  Borrow borrow(*this, false);
  return find_unguarded(query);
}

py::list PyPlane::find_unguarded(const PlaneBox& query) const {
  // The hits point into the index's own entries, so the caller must hold a Borrow until the list
  // is built.
  std::vector<const PyPlaneItem*> hits = inner_.find(query);
  py::list out(hits.size());
  for (std::size_t i = 0; i < hits.size(); ++i) {
    out[i] = hits[i]->obj;
  }
  return out;
}

// Counts what iteration would yield, not everything stored: objects outside the index's own box
// are left out.
std::size_t PyPlane::overlapping_count() const {
  Borrow borrow(*this, false);
  return inner_.find(bbox_).size();
}

int PyPlane::traverse(visitproc visit, void* arg) const {
  // Dead entries hold a null reference, which Py_VISIT skips.
  for (std::size_t i = 0; i < inner_.size(); ++i) Py_VISIT(inner_.item(i).obj.ptr());
  return 0;
}

void PyPlane::clear() {
  // Moved out first: releasing the objects may run finalizers that use this index again.
  Plane<PyPlaneItem> dropped = std::move(inner_);
  inner_ = Plane<PyPlaneItem>();
}

py::object PyPlaneIter::next() {
  // After clear() the list is empty, so a cleared iterator simply ends.
  if (index_ >= items_.size()) throw py::stop_iteration();
  return items_[index_++];
}

}  // namespace kordune::python
