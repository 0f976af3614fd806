// PyPlane, the Python class Plane: the engine's spatial index over arbitrary Python objects
// that carry a box, with the object itself as the stored payload. PyPlaneIter walks a snapshot
// of the objects overlapping the index's own box.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>

#include "core/utils/plane.h"
#include "python/values/bound_class.h"

namespace kordune::python {

namespace py = pybind11;

// One stored object: its box as read when it was added, its identity, and a strong reference
// that keeps it alive while the entry is live. The index keeps a removed entry as a dead one
// and never hands it out again, so removal gives the reference back: a dead entry holds none.
struct PyPlaneItem {
  PlaneBox box;
  PyObject* ptr = nullptr;
  // Mutable: the index hands out its entries read-only, and only the reference of a dead entry
  // is ever dropped through that.
  mutable py::object obj;
  PlaneBox bbox() const { return box; }
};

// The box of `obj`: its `bbox` attribute when that is a tuple of four numbers, otherwise its
// x0, y0, x1 and y1 attributes, whose first failure raises.
PlaneBox plane_box_from_py(py::handle obj);

class PyPlane {
 public:
  using bound_value_tag = BoundValueTag;

  PyPlane(const PlaneBox& bbox, std::int32_t gridsize) : bbox_(bbox), inner_(bbox, gridsize) {}

  void add(py::handle obj);
  void extend(py::handle objs);
  bool remove(py::handle obj);
  py::list find(const PlaneBox& query) const;
  py::list snapshot() const { return find(bbox_); }  // what iteration yields
  std::size_t overlapping_count() const;

  // For the cycle collector: stored objects may refer back to the index.
  int traverse(visitproc visit, void* arg) const;
  void clear();

 private:
  // Reading a box may run Python code that calls back into this index; such a call is
  // refused instead of meeting the index half-changed. Writers are exclusive, readers shared.
  class Borrow {
   public:
    Borrow(const PyPlane& plane, bool write);
    ~Borrow();
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;

   private:
    const PyPlane& plane_;
    bool write_;
  };

  py::list find_unguarded(const PlaneBox& query) const;

  PlaneBox bbox_;  // as given; used only for iteration and len()
  Plane<PyPlaneItem> inner_;
  mutable int borrows_ = 0;  // readers, or -1 while a writer runs
};

class PyPlaneIter {
 public:
  using bound_value_tag = BoundValueTag;

  explicit PyPlaneIter(py::list items) : items_(std::move(items)) {}
  py::object next();

  int traverse(visitproc visit, void* arg) const {
    Py_VISIT(items_.ptr());
    return 0;
  }
  void clear() {
    py::list dropped = std::move(items_);
    items_ = py::list();
  }

 private:
  py::list items_;
  std::size_t index_ = 0;
};

}  // namespace kordune::python
