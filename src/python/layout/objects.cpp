// Layout nodes to Python objects. Each object gets, besides its value, plain copies of its main
// fields in its instance dictionary (so that char.text works and vars() shows them); the class
// properties take precedence over those entries in attribute access.
#include "python/layout/objects.h"

#include <initializer_list>

#include "python/values/args.h"
#include "python/values/lossy_text.h"

namespace kordune::python {
namespace {

// The dictionary keys, interned once and kept for the life of the process.
struct Keys {
  // Members are initialised in the order of their declaration, so the keys have to stay above the
  // templates, which read them. A template moved up would be built from pointers not yet set.
  PyObject* x0 = intern("x0");
  PyObject* y0 = intern("y0");
  PyObject* x1 = intern("x1");
  PyObject* y1 = intern("y1");
  PyObject* width = intern("width");
  PyObject* height = intern("height");
  PyObject* bbox = intern("bbox");
  PyObject* adv = intern("adv");
  PyObject* size = intern("size");
  PyObject* fontname = intern("fontname");
  PyObject* matrix = intern("matrix");
  PyObject* upright = intern("upright");
  PyObject* mcid = intern("mcid");
  PyObject* tag = intern("tag");
  PyObject* text = intern("text");
  PyObject* non_stroking_color = intern("non_stroking_color");
  PyObject* stroking_color = intern("stroking_color");
  PyObject* linewidth = intern("linewidth");
  PyObject* stroke = intern("stroke");
  PyObject* fill = intern("fill");
  PyObject* evenodd = intern("evenodd");
  PyObject* pts = intern("pts");
  PyObject* name = intern("name");
  PyObject* srcsize = intern("srcsize");
  PyObject* imagemask = intern("imagemask");
  PyObject* bits = intern("bits");
  PyObject* colorspace = intern("colorspace");

  // The entries of each kind of object, in their order, all None: a new object's dictionary
  // starts as a copy of one (a copy of a dict of the right size is one block copy), and every
  // entry is then replaced in place instead of being inserted.
  PyObject* box_entries = entries({x0, y0, x1, y1, width, height, bbox});
  // Should name exactly the keys that make(PyLTChar) writes. A key missing here would still be
  // stored, but added at the end; a key that is never written would stay None.
  PyObject* char_entries = entries({x0, y0, x1, y1, width, height, bbox, adv, size, fontname,
                                    matrix, upright, mcid, tag, text, non_stroking_color,
                                    stroking_color});
  PyObject* anno_entries = entries({text});
  // The path templates hold no mcid, tag, original_path or dashing_style; those are reachable as
  // properties only and do not show in vars().
  PyObject* rect_entries = entries({x0, y0, x1, y1, width, height, bbox, linewidth, stroke, fill,
                                    non_stroking_color, stroking_color});
  PyObject* line_entries = entries({x0, y0, x1, y1, width, height, bbox, pts, linewidth, stroke,
                                    fill, non_stroking_color, stroking_color});
  PyObject* curve_entries = entries({x0, y0, x1, y1, width, height, bbox, pts, linewidth, stroke,
                                     fill, evenodd, non_stroking_color, stroking_color});
  PyObject* image_entries = entries({x0, y0, x1, y1, width, height, bbox, name, srcsize,
                                     imagemask, bits, colorspace});
  PyObject* figure_entries = entries({x0, y0, x1, y1, width, height, bbox, name, matrix});

  // The returned reference is kept for good by the Keys member. Interned keys let most dictionary
  // lookups succeed by comparing pointers.
  static PyObject* intern(const char* text) {
    PyObject* key = PyUnicode_InternFromString(text);
    if (!key) throw py::error_already_set();
    return key;
  }

  static PyObject* entries(std::initializer_list<PyObject*> names) {
    PyObject* dict = PyDict_New();
    if (!dict) throw py::error_already_set();
    // The order of the names becomes the order of the dictionary, and so the order that vars()
    // shows. PyDict_SetItem takes its own references to the key and to None.
    for (PyObject* name : names) {
      if (PyDict_SetItem(dict, name, Py_None) != 0) throw py::error_already_set();
    }
    return dict;
  }
};

// Made under the interpreter lock on first use and never freed (the keys live as long as
// Python), with no guard that a fork could copy taken: making the dicts may run a garbage
// collection, and so Python code, which may let another thread fork.
const Keys& keys() {
  static constinit const Keys* keys = nullptr;
  // The pointer is set only once the constructor has finished, so if making a key or a template
  // throws, it stays null and the next call tries again.
  if (keys == nullptr) keys = new Keys();
  return *keys;
}

// Writes the entries of a new object into its instance dictionary, which takes the order of
// `entries` (one of the Keys templates); every key set must be one of them.
class DictWriter {
 public:
  // PyObject_GenericGetDict creates the dictionary if the object has none yet and returns a new
  // reference, hence the steal. It fails for a class whose instances have no dictionary.
  DictWriter(const py::object& object, PyObject* entries)
      : dict_(py::reinterpret_steal<py::object>(PyObject_GenericGetDict(object.ptr(), nullptr))) {
    if (!dict_) throw py::error_already_set();
    if (!PyDict_Check(dict_.ptr())) {
      raise_type("the object's __dict__ must be a dict, not '" + type_name_of(dict_) + "'");
    }
    // Copies the template's entries into the object's own dictionary; the template is shared by
    // all later objects of the kind and must not be written to.
    if (PyDict_Update(dict_.ptr(), entries) != 0) throw py::error_already_set();
  }

  // The dictionary takes its own reference, so callers may pass temporaries. The key is already
  // there from the template, so the entry keeps its place and only the None is replaced.
  void set(PyObject* key, const py::object& value) {
    if (PyDict_SetItem(dict_.ptr(), key, value.ptr()) != 0) throw py::error_already_set();
  }

  void set_box(const LTComponent& box) {
    const Keys& k = keys();
    set(k.x0, py::float_(box.x0));
    set(k.y0, py::float_(box.y0));
    set(k.x1, py::float_(box.x1));
    set(k.y1, py::float_(box.y1));
    set(k.width, py::float_(box.width()));
    set(k.height, py::float_(box.height()));
    set(k.bbox, box_to_py(box));
  }

  // The entries every path class writes after its points.
  void set_paint(const LTCurve& curve, bool with_evenodd) {
    const Keys& k = keys();
    set(k.linewidth, py::float_(curve.linewidth));
    set(k.stroke, py::bool_(curve.stroke));
    set(k.fill, py::bool_(curve.fill));
    // The templates of lines and rectangles have no evenodd key, so writing it for them would add
    // an extra entry at the end of their dictionaries.
    if (with_evenodd) set(k.evenodd, py::bool_(curve.evenodd));
    set(k.non_stroking_color, color_to_py(curve.non_stroking_color));
    set(k.stroking_color, color_to_py(curve.stroking_color));
  }

 private:
  py::object dict_;
};

// The reference is taken before `value` is moved and stays good afterwards, because the move
// passes the node pointer on to the Python object and the node itself does not move. The other
// overloads that take a reference rely on this too. If an entry cannot be made, the exception
// releases the object, so no caller receives a half-filled one.
py::object make(PyLTChar value) {
  const LTChar& c = *value.node;
  py::object object = py::cast(std::move(value));
  const Keys& k = keys();
  DictWriter dict(object, k.char_entries);
  dict.set_box(c.component);
  dict.set(k.adv, py::float_(c.adv));
  dict.set(k.size, py::float_(c.size));
  dict.set(k.fontname, text_to_py(c.fontname()));
  dict.set(k.matrix, matrix_to_py(c.matrix));
  dict.set(k.upright, py::bool_(c.upright()));
  dict.set(k.mcid, optional_int_to_py(c.mcid()));
  dict.set(k.tag, optional_text_to_py(c.tag()));
  dict.set(k.text, text_to_py(c.text));
  dict.set(k.non_stroking_color, color_to_py(c.non_stroking_color()));
  dict.set(k.stroking_color, color_to_py(c.stroking_color()));
  return object;
}

py::object make(PyLTAnno value) {
  // Read while `value` still holds the node; after the cast below, value.node has been moved from.
  py::str text = text_to_py(value.node->text);
  py::object object = py::cast(std::move(value));
  DictWriter(object, keys().anno_entries).set(keys().text, text);
  return object;
}

// Text lines and boxes carry the box entries only.
template <class Value>
py::object make_boxed(Value value) {
  // A copy taken before the move, since `value` can no longer be asked for its box afterwards. Any
  // class with a box() fits; the children are not stored and are made only when asked for.
  const LTComponent box = value.box();
  py::object object = py::cast(std::move(value));
  DictWriter(object, keys().box_entries).set_box(box);
  return object;
}

py::object make(PyLTLine value) {
  const LTLine& line = *value.node;
  py::object object = py::cast(std::move(value));
  DictWriter dict(object, keys().line_entries);
  dict.set_box(line.box());
  // The node is asked for its two ends, so the list has two entries, as the pts property does.
  py::list pts;
  pts.append(point_to_py(line.p0()));
  pts.append(point_to_py(line.p1()));
  dict.set(keys().pts, pts);
  dict.set_paint(line.curve, false);
  return object;
}

py::object make(PyLTRect value) {
  const LTRect& rect = *value.node;
  py::object object = py::cast(std::move(value));
  DictWriter dict(object, keys().rect_entries);
  // Writes the box and then the paint entries; there is no pts entry, matching the class, which
  // has no such property.
  dict.set_box(rect.box());
  dict.set_paint(rect.curve, false);
  return object;
}

py::object make(PyLTCurve value) {
  const LTCurve& curve = *value.node;
  py::object object = py::cast(std::move(value));
  DictWriter dict(object, keys().curve_entries);
  dict.set_box(curve.box());
  dict.set(keys().pts, points_to_py(curve.pts));
  // True because this is the one path class with an evenodd entry in its template.
  dict.set_paint(curve, true);
  return object;
}

py::object make(PyLTImage value) {
  const LTImage& image = *value.node;
  py::object object = py::cast(std::move(value));
  const Keys& k = keys();
  DictWriter dict(object, k.image_entries);
  dict.set_box(image.box());
  dict.set(k.name, text_to_py(image.name));
  // A tuple of two, either of which may be None, so the entry is there even when neither size is
  // known.
  dict.set(k.srcsize, srcsize_to_py(image.srcsize));
  dict.set(k.imagemask, py::bool_(image.imagemask));
  dict.set(k.bits, py::int_(image.bits));
  dict.set(k.colorspace, texts_to_py(image.colorspace));
  return object;
}

py::object make(PyLTFigure value) {
  const LTFigure& figure = *value.node;
  py::object object = py::cast(std::move(value));
  DictWriter dict(object, keys().figure_entries);
  // The children get no entry here; they are made one at a time when the figure is iterated.
  dict.set_box(figure.box());
  dict.set(keys().name, text_to_py(figure.name));
  dict.set(keys().matrix, matrix_to_py(figure.matrix));
  return object;
}

// A nested page gets no entries; its children are made when it is iterated.
py::object make(PyLTPage value) { return py::cast(std::move(value)); }

// Picks the Python class by the item's kind. The get_if results are dereferenced without a check,
// which relies on kind() naming the alternative the item really holds. Each object is given a node
// within `owner`, so the caller has to pass the owner the item belongs to.
template <class Owner>
py::object object_of_item(const std::shared_ptr<Owner>& owner, const LTItem& item) {
  switch (item.kind()) {
    case LTItemKind::Char:
      return make(PyLTChar{node_within(owner, *item.get_if<LTChar>())});
    case LTItemKind::Anno:
      return make(PyLTAnno{node_within(owner, *item.get_if<LTAnno>())});
    case LTItemKind::Curve:
      return make(PyLTCurve{node_within(owner, *item.get_if<LTCurve>())});
    case LTItemKind::Line:
      return make(PyLTLine{node_within(owner, *item.get_if<LTLine>())});
    case LTItemKind::Rect:
      return make(PyLTRect{node_within(owner, *item.get_if<LTRect>())});
    case LTItemKind::Image:
      return make(PyLTImage{node_within(owner, *item.get_if<LTImage>())});
    // A second choice is nested here: the line is either horizontal or vertical. What is not
    // horizontal is taken as vertical without a check, so a further orientation would need its own
    // branch. Text boxes below follow the same rule.
    case LTItemKind::TextLine: {
      const auto& line = *item.get_if<TextLineType>();
      if (const auto* h = line.get_if<LTTextLineHorizontal>()) {
        return make_boxed(PyLTTextLineHorizontal{node_within(owner, *h)});
      }
      return make_boxed(
          PyLTTextLineVertical{node_within(owner, *line.get_if<LTTextLineVertical>())});
    }
    case LTItemKind::TextBox: {
      const auto& box = *item.get_if<TextBoxType>();
      if (const auto* h = box.get_if<LTTextBoxHorizontal>()) {
        return make_boxed(PyLTTextBoxHorizontal{node_within(owner, *h)});
      }
      return make_boxed(PyLTTextBoxVertical{node_within(owner, *box.get_if<LTTextBoxVertical>())});
    }
    case LTItemKind::Figure:
      return make(PyLTFigure{node_within(owner, *item.figure())});
    case LTItemKind::Page:
      return make(PyLTPage{node_within(owner, *item.page())});
  }
  raise_type("unknown layout item kind");  // unreachable: every kind is handled above
}

template <class Owner>
py::object object_of_element(const std::shared_ptr<Owner>& owner, const TextLineElement& element) {
  // An element is a character or else an LTAnno; the second get_if is not checked, so a new
  // alternative would have to be handled before that line.
  if (const auto* c = element.get_if<LTChar>()) return make(PyLTChar{node_within(owner, *c)});
  return make(PyLTAnno{node_within(owner, *element.get_if<LTAnno>())});
}

}  // namespace

std::size_t child_count(const ChildList& children) {
  // The generic lambda serves each kind of list, as all of them offer size(). The pointer is
  // dereferenced, so an empty handle is not allowed.
  return std::visit([](const auto& list) { return list->size(); }, children);
}

// The index must be below child_count, as the lists are read with operator[] and without a bounds
// check. Each call makes a new Python object, so asking twice for the same child gives two
// distinct objects over one node.
py::object object_of_child(const ChildList& children, std::size_t index) {
  struct Maker {
    std::size_t index;
    // One overload per list type. std::visit needs a match for each alternative, so a list type
    // added to ChildList does not compile until it is handled here.
    py::object operator()(const Node<std::vector<LTItem>>& items) const {
      return object_of_item(items, (*items)[index]);
    }
    py::object operator()(const Node<std::vector<TextLineElement>>& elements) const {
      return object_of_element(elements, (*elements)[index]);
    }
    py::object operator()(const Node<std::vector<LTTextLineHorizontal>>& lines) const {
      // The list's type already fixes the orientation, so no kind has to be looked up, unlike for
      // the items above.
      return make_boxed(PyLTTextLineHorizontal{node_within(lines, (*lines)[index])});
    }
    py::object operator()(const Node<std::vector<LTTextLineVertical>>& lines) const {
      return make_boxed(PyLTTextLineVertical{node_within(lines, (*lines)[index])});
    }
  };
  return std::visit(Maker{index}, children);
}

py::object iterate_children(ChildList children) {
  // Holds the child list and the position 0; no child object is made at this point, so a loop that
  // stops early does not pay for the rest.
  return py::cast(PyLTPageIter{std::move(children), 0});
}

py::tuple box_to_py(const LTComponent& box) {
  return py::make_tuple(box.x0, box.y0, box.x1, box.y1);
}

py::tuple point_to_py(const Point& point) { return py::make_tuple(point.x, point.y); }

py::list points_to_py(std::span<const Point> points) {
  // Creates the list at its full length with empty slots, so the loop has to fill each one before
  // the list is handed out. The other list builders below work the same way.
  py::list out(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) out[i] = point_to_py(points[i]);
  return out;
}

py::tuple matrix_to_py(const Matrix& m) { return py::make_tuple(m.a, m.b, m.c, m.d, m.e, m.f); }

py::object color_to_py(const std::optional<ColorComponents>& color) {
  // None means that no colour is set, which differs from a colour with no components, which gives
  // an empty list. Components are written as floats: 0, 0, 1 reads as [0.0, 0.0, 1.0].
  if (!color) return py::none();
  py::list out(color->size());
  for (std::size_t i = 0; i < color->size(); ++i) out[i] = py::float_((*color)[i]);
  return out;
}

py::object optional_int_to_py(const std::optional<std::int32_t>& value) {
  // Tests for presence and not for the value, so a stored 0 comes out as 0 and not as None. Both
  // branches are cast to py::object because the conditional operator needs one common type.
  return value ? py::object(py::int_(*value)) : py::object(py::none());
}

py::object optional_text_to_py(const std::optional<std::string>& text) {
  // An empty but present text gives "", and only an absent one gives None.
  return text ? py::object(text_to_py(*text)) : py::object(py::none());
}

py::tuple srcsize_to_py(const ImageSourceSize& size) {
  // The two halves are converted independently, so a known width with an unknown second value
  // gives (640, None).
  return py::make_tuple(optional_int_to_py(size.first), optional_int_to_py(size.second));
}

py::list texts_to_py(const std::vector<std::string>& texts) {
  py::list out(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) out[i] = text_to_py(texts[i]);
  return out;
}

}  // namespace kordune::python
