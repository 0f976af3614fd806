// Dictionary views that a wrapper builds on first access and hands out from then on: the very
// same object, so changes Python code makes to it stay visible through the attribute (and never
// reach the wrapped value).
#pragma once

#include <pybind11/pybind11.h>

#include "python/values/bound_class.h"


namespace kordune::python {

namespace py = pybind11;

// Empty until the first access fills it.
struct ViewCache {
  py::object dict;
};

// The view `cache` of the wrapper bound to `self`, built by `build` from the wrapper's shared
// `inner` value on first access. Building creates Python objects, which may start a collection
// that runs Python code: that code may have filled the cache meanwhile (its view is kept) or
// re-initialised the instance (the view of the old value is handed out, not kept).
template <class Wrapper, class Build>
py::object cached_view(py::handle self, ViewCache Wrapper::*cache, Build&& build) {
  if (const py::object& cached = (value_of<Wrapper>(self).*cache).dict) return cached;
  const auto inner = value_of<Wrapper>(self).inner;
  py::object view = build(*inner);
  Wrapper& now = value_of<Wrapper>(self);
  if (now.inner != inner) return view;
  if (!(now.*cache).dict) (now.*cache).dict = std::move(view);
  return (now.*cache).dict;
}

}  // namespace kordune::python
