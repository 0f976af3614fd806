/*
 * Exposes core character maps to Python: byte strings decode to tuples of CIDs, and CIDs look up
 * text. CMap and UnicodeMap objects share ownership of const map data and serve their dictionaries
 * through cached_view, while the two identity classes hold their map by value. Maps made in C++
 * enter through the conversion functions at the end, which rely on add_cmap_classes having
 * registered the classes, since py::cast needs a registered type.
 */
#include "python/font/cmap.h"

#include <fmt/format.h>

#include <optional>
#include <variant>
#include <vector>

#include "python/font/code2cid_view.h"
#include "python/values/args.h"
#include "python/values/byte_buffer_view.h"
#include "python/values/lossy_text.h"
#include "python/values/view_cache.h"

namespace kordune::python {
namespace {

// The bytes of a bytes-like argument (unsigned single-byte items), copied in C order.
std::vector<std::uint8_t> bytes_from_py(py::handle data, const char* label) {
  std::optional<ByteBufferView> view = ByteBufferView::acquire(data);
  // The label names the calling method, so a bad argument to CMap.decode reads "CMap.decode
  // expects a bytes-like object".
  if (!view) raise_type(fmt::format("{} expects a bytes-like object", label));
  return view->copy();
}

py::tuple cids_to_py(const std::vector<std::uint32_t>& cids) {
  // The tuple is created at its final size and each slot is filled before it is returned; no CIDs
  // gives an empty tuple.
  py::tuple out(cids.size());
  for (std::size_t i = 0; i < cids.size(); ++i) out[i] = py::int_(cids[i]);
  return out;
}

py::str repr_with_name(const char* class_name, const std::map<std::string, std::string>& attrs) {
  // A map without a CMapName entry shows a question mark in place of its name.
  auto it = attrs.find("CMapName");
  return text_to_py(fmt::format("<{}: {}>", class_name, it == attrs.end() ? "?" : it->second));
}

void add_cmap_class(ModuleBuilder& builder) {
  // The object owns Python dictionaries, which can take part in reference cycles; gc_support lets
  // the collector follow them through traverse and break them through clear.
  py::class_<PyCMap> cls(builder.module(), "CMap", py::is_final(), gc_support<PyCMap>(),
                         "CMap()\n--\n\nCode-to-CID map.");
  cls.def(py::init([] { return PyCMap{std::make_shared<const CMap>()}; }),
          "__init__(self)\n--\n\n");
  cls.def(
      "decode",
      [](py::handle self, py::object data) {
        const std::shared_ptr<const CMap> cmap = value_of<PyCMap>(self).inner;
        const std::vector<std::uint8_t> bytes = bytes_from_py(data, "CMap.decode");
        std::vector<std::uint32_t> cids;
        // The decoder yields one CID at a time until it returns no value, so the map and the bytes
        // are held in named locals that outlive it.
        CMapDecoder decoder = cmap->decode(bytes);
        while (std::optional<std::uint32_t> cid = decoder.next()) cids.push_back(*cid);
        return cids_to_py(cids);
      },
      "decode(self, data)\n--\n\n", py::arg("data"));
  cls.def_property_readonly("attrs", [](py::handle self) {
    // The dictionary is built separately from the const map, so changing it from Python cannot
    // affect decode or the repr, which read the map itself.
    return cached_view(self, &PyCMap::attrs_cache, [](const CMap& cmap) {
      py::dict attrs;
      for (const auto& [key, value] : cmap.attrs()) attrs[text_to_py(key)] = text_to_py(value);
      return attrs;
    });
  });
  cls.def_property_readonly("code2cid", [](py::handle self) {
    return cached_view(self, &PyCMap::code2cid_cache, &code2cid_view);
  });
  cls.def(
      "__repr__",
      [](py::handle self) {
        return repr_with_name("CMap", value_of<PyCMap>(self).inner->attrs());
      },
      "__repr__(self)\n--\n\n");
  builder.add_class(std::move(cls));
}

// Registers either identity class. The decode label is captured as a pointer and read on later
// calls, so it must outlive registration, as a string literal does.
template <class Wrapper, class Inner>
void add_identity_class(ModuleBuilder& builder, const char* name, const char* doc,
                        const char* decode_label) {
  py::class_<Wrapper> cls(builder.module(), name, py::is_final(), doc);
  cls.def(py::init([](py::object vertical) {
            return Wrapper{Inner(arg<bool>(vertical, "vertical"))};
          }),
          "__init__(self, vertical=False)\n--\n\n", py::arg("vertical") = false);
  cls.def(
      "decode",
      [decode_label](py::handle self, py::object data) {
        // The map is copied before the argument is read, so decoding does not depend on the
        // wrapper while the buffer is being acquired.
        const Inner inner = value_of<Wrapper>(self).inner;
        return cids_to_py(inner.decode(bytes_from_py(data, decode_label)));
      },
      "decode(self, data)\n--\n\n", py::arg("data"));
  builder.add_class(std::move(cls));
}

void add_unicode_map_class(ModuleBuilder& builder) {
  py::class_<PyUnicodeMap> cls(builder.module(), "UnicodeMap", py::is_final(),
                               gc_support<PyUnicodeMap>(), "UnicodeMap()\n--\n\nCID-to-text map.");
  cls.def(py::init([] { return PyUnicodeMap{std::make_shared<const UnicodeMapData>()}; }),
          "__init__(self)\n--\n\n");
  cls.def(
      "get_unichr",
      [](py::handle self, py::object cid) -> py::object {
        const std::shared_ptr<const UnicodeMapData> map = value_of<PyUnicodeMap>(self).inner;
        // A CID without a mapping gives None, which stays distinct from one mapped to empty text,
        // returned as an empty str.
        std::optional<std::string> text = map->map.get_unichr(arg<std::uint32_t>(cid, "cid"));
        if (!text) return py::none();
        return text_to_py(*text);
      },
      "get_unichr(self, cid)\n--\n\n", py::arg("cid"));
  cls.def_property_readonly("cid2unichr", [](py::handle self) {
    return cached_view(self, &PyUnicodeMap::cid2unichr_cache, [](const UnicodeMapData& map) {
      py::dict view;
      for (const auto& [cid, text] : map.cid2unichr) view[py::int_(cid)] = text_to_py(text);
      return view;
    });
  });
  cls.def(
      "__repr__",
      [](py::handle self) {
        return repr_with_name("UnicodeMap", value_of<PyUnicodeMap>(self).inner->map.attrs());
      },
      "__repr__(self)\n--\n\n");
  builder.add_class(std::move(cls));
}

}  // namespace

int PyCMap::traverse(visitproc visit, void* arg) const {
  // Py_VISIT skips null pointers, so a dictionary that has not been built yet needs no check.
  Py_VISIT(attrs_cache.dict.ptr());
  Py_VISIT(code2cid_cache.dict.ptr());
  return 0;
}

// The dictionaries are released after both fields are empty: a release can run Python code.
void PyCMap::clear() {
  py::object attrs = std::exchange(attrs_cache.dict, py::object());
  py::object code2cid = std::exchange(code2cid_cache.dict, py::object());
}

int PyUnicodeMap::traverse(visitproc visit, void* arg) const {
  Py_VISIT(cid2unichr_cache.dict.ptr());
  return 0;
}

// Only the cached dictionary is dropped. The map data stays, so get_unichr still works on an
// object the collector has cleared.
void PyUnicodeMap::clear() {
  py::object cid2unichr = std::exchange(cid2unichr_cache.dict, py::object());
}

void add_cmap_classes(ModuleBuilder& builder) {
  add_cmap_class(builder);
  add_identity_class<PyIdentityCMap, IdentityCMap>(
      builder, "IdentityCMap", "IdentityCMap(vertical=False)\n--\n\nTwo-byte identity map.",
      "IdentityCMap.decode");
  add_identity_class<PyIdentityCMapByte, IdentityCMapByte>(
      builder, "IdentityCMapByte",
      "IdentityCMapByte(vertical=False)\n--\n\nOne-byte identity map.", "IdentityCMapByte.decode");
  add_unicode_map_class(builder);
}

py::object cmap_to_py(CMap cmap) {
  return py::cast(PyCMap{std::make_shared<const CMap>(std::move(cmap))});
}

py::object unicode_map_to_py(UnicodeMapData map) {
  return py::cast(PyUnicodeMap{std::make_shared<const UnicodeMapData>(std::move(map))});
}

py::object dyn_cmap_to_py(const DynCMap& cmap) {
  return std::visit(
      [](const auto& map) -> py::object {
        using Map = std::decay_t<decltype(map)>;
        if constexpr (std::is_same_v<Map, CMap>) {
          // The variant is const, so this copies the whole CMap; a caller that owns one can move
          // it into cmap_to_py instead.
          return cmap_to_py(map);
        } else if constexpr (std::is_same_v<Map, IdentityCMap>) {
          return py::cast(PyIdentityCMap{map});
        } else {
          // Any alternative not named above lands here, so a type added to DynCMap needs its own
          // branch, or it will be wrapped as a byte map or fail to compile.
          return py::cast(PyIdentityCMapByte{map});
        }
      },
      cmap);
}

}  // namespace kordune::python
