#include "python/values/object_to_py.h"

#include <iterator>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "python/values/lossy_text.h"
#include "python/values/pdfminer_bridge.h"
#include "python/values/stream_bridge.h"

namespace kordune::python {
namespace {

// Converts with an explicit stack instead of recursion: a document can chain references as
// long as it likes (outline items linked by /Next, for one), and each link nests one level.
class DocumentConversion {
 public:
  explicit DocumentConversion(const ToPyOptions& options)
      : options_(options),
        doc_(options.py_doc ? options.py_doc : py::none()),
        made_(options.made ? *options.made : own_made_) {}

  py::object run(const PDFObject& root) { return finish_all(start(root)); }

  // A root that is a shared value (an inherited page attribute): converted once for every
  // holder of it that shares the values made.
  py::object run_shared(const SharedObject& root) {
    const ValueKey value_key{root.get(), 0};
    if (const py::object* value = made_value(value_key)) return *value;
    // A reference, or any other value that is no container, converts as a value in place does.
    const PDFObject::Kind kind = root->kind();
    if (kind != PDFObject::Kind::Array && kind != PDFObject::Kind::Dict &&
        kind != PDFObject::Kind::Stream) {
      return run(*root);
    }
    return finish_all(start_value(std::nullopt, value_key, root));
  }

 private:
  // Converts the children of every frame pushed, given the value `start` gave.
  py::object finish_all(py::object value) {
    while (!stack_.empty()) {
      if (value) accept(stack_.back(), std::move(value));
      Frame& top = stack_.back();
      if (const PDFObject* child = next_child(top)) {
        value = start(*child);  // may push a frame: `top` is not used past this point
        continue;
      }
      value = finish(top);
      stack_.pop_back();
    }
    return value;
  }

  enum class FrameKind { Array, Dict, Stream, Ref };

  using ValueKey = ConvertedObjects::ValueKey;

  // A container being filled. Its source stays valid while the frame lives: it belongs to the
  // root, to an enclosing source, or to `owned`.
  struct Frame {
    FrameKind kind;
    const PDFObject* source = nullptr;
    SharedObject owned;                     // a referenced object: the resolved object
    std::optional<std::uint64_t> memo_key;  // a referenced object: its key
    std::optional<ValueKey> value_key;      // a referenced object: the key of its value
    std::size_t next = 0;                   // the next child to start
    py::object target;                      // the list or dict being filled; Ref: the value
    py::object key;                         // Dict and Stream: the key of the child in progress
    py::object stream;                      // Stream: the PDFStream whose attributes `target` are
  };

  std::uint64_t memo_key_of(PDFObjRef ref) const {
    if (options_.key_by_number) return ref.objid;
    return (std::uint64_t{ref.objid} << 32) | ref.genno;
  }

  ValueKey value_key_of(const SharedObject& value, PDFObjRef ref) const {
    return {value.get(), options_.key_by_number ? 0 : ref.genno};
  }

  // The finished value made for `key`, by this conversion or before it; null when none is.
  const py::object* made_value(const ValueKey& key) const {
    if (auto found = made_.by_value.find(key);
        found != made_.by_value.end() && found->second.live()) {
      return &found->second.value;
    }
    if (options_.finished) {
      auto found = options_.finished->by_value.find(key);
      if (found != options_.finished->by_value.end() && found->second.live()) {
        return &found->second.value;
      }
    }
    return nullptr;
  }

  // `value` is what the reference `key` (when one led there) and the value `value_key` (held
  // by `source`) give.
  void remember(std::optional<std::uint64_t> key, const ValueKey& value_key,
                const SharedObject& source, const py::object& value) {
    if (key) made_.by_reference.try_emplace(*key, value);
    ConvertedObjects::store_value(made_.by_value, value_key, {source, value});
  }

  // The Python value of a leaf, or a null object after pushing the frame of a container. Every
  // container is made before its children, so a reference back to it can be given it.
  py::object start(const PDFObject& object) {
    switch (object.kind()) {
      case PDFObject::Kind::Null:
        return py::none();
      case PDFObject::Kind::Bool:
        return py::bool_(*object.bool_if());
      case PDFObject::Kind::Int:
        return py::int_(*object.int_if());
      case PDFObject::Kind::Real:
        return py::float_(*object.real_if());
      case PDFObject::Kind::Name:
        if (options_.name_as_psliteral) return name_to_psliteral(*object.name_if());
        return text_to_py(*object.name_if());
      case PDFObject::Kind::String:
        return py::bytes(*object.string_if());
      case PDFObject::Kind::Array:
        push(FrameKind::Array, &object, py::list());
        return py::object();
      case PDFObject::Kind::Dict:
        push(FrameKind::Dict, &object, py::dict());
        return py::object();
      case PDFObject::Kind::Stream: {
        // The PDFStream object shows this very dict, filled once the object is made.
        py::dict attrs;
        py::object stream = make_py_stream(*object.stream_if(), attrs, doc_);
        push(FrameKind::Stream, &object, std::move(attrs)).stream = std::move(stream);
        return py::object();
      }
      case PDFObject::Kind::Ref:
        if (!options_.resolve_refs) return make_pdfminer_objref(doc_, *object.ref_if(), false);
        return start_ref(*object.ref_if());
    }
    return py::none();
  }

  py::object start_ref(PDFObjRef ref) {
    const std::uint64_t key = memo_key_of(ref);
    if (in_progress_.contains(key)) {
      // A reference back into an object still being converted. A chain of references that
      // leads back to itself has no value at all.
      auto found = made_.by_reference.find(key);
      return options_.keep_cycles && found != made_.by_reference.end() ? found->second
                                                                       : py::none();
    }
    // Converted before: the same value again.
    if (auto found = made_.by_reference.find(key); found != made_.by_reference.end()) {
      return found->second;
    }
    if (options_.finished) {
      auto found = options_.finished->by_reference.find(key);
      if (found != options_.finished->by_reference.end()) return found->second;
    }
    Result<SharedObject> resolved =
        options_.resolver ? options_.resolver(ref) : fail(PdfError::object_not_found(ref.objid));
    if (!resolved || !*resolved) {
      made_.by_reference.try_emplace(key, py::none());
      return py::none();
    }
    SharedObject object = std::move(*resolved);
    const ValueKey value_key = value_key_of(object, ref);
    if (in_progress_values_.contains(value_key)) {
      // Another number that leads to a value still being converted: a cycle too.
      auto found = made_.by_value.find(value_key);
      return options_.keep_cycles && found != made_.by_value.end() ? found->second.value
                                                                   : py::none();
    }
    // A value that another number led to: the same Python value again.
    if (const py::object* value = made_value(value_key)) {
      made_.by_reference.try_emplace(key, *value);
      return *value;
    }
    return start_value(key, value_key, std::move(object));
  }

  // The value of `object`, which the reference `key` (when one did) led to, or a null object
  // after pushing the frame of a container.
  py::object start_value(std::optional<std::uint64_t> key, const ValueKey& value_key,
                         SharedObject object) {
    if (object->ref_if()) {
      // An object that is itself a reference: its value is the one the reference leads to.
      if (key) in_progress_.insert(*key);
      in_progress_values_.insert(value_key);
      Frame& frame = push(FrameKind::Ref, nullptr, py::object());
      frame.owned = std::move(object);
      frame.source = frame.owned.get();
      frame.memo_key = key;
      frame.value_key = value_key;
      return py::object();
    }
    if (py::object value = start(*object)) {
      remember(key, value_key, object, value);
      return value;
    }
    // A container, stored before it is filled, and so are the references that led to it
    // through objects that are references themselves.
    Frame& frame = stack_.back();
    frame.owned = std::move(object);  // `frame.source` points into it
    frame.memo_key = key;
    frame.value_key = value_key;
    if (key) in_progress_.insert(*key);
    in_progress_values_.insert(value_key);
    const py::object& container = frame.kind == FrameKind::Stream ? frame.stream : frame.target;
    remember(key, value_key, frame.owned, container);
    for (auto below = std::next(stack_.rbegin());
         below != stack_.rend() && below->kind == FrameKind::Ref; ++below) {
      remember(below->memo_key, *below->value_key, below->owned, container);
    }
    return py::object();
  }

  Frame& push(FrameKind kind, const PDFObject* source, py::object target) {
    stack_.push_back(Frame{kind, source, nullptr, std::nullopt, std::nullopt, 0,
                           std::move(target), py::object(), py::object()});
    return stack_.back();
  }

  const PDFObject* next_child(Frame& frame) {
    std::size_t i = frame.next++;
    switch (frame.kind) {
      case FrameKind::Array: {
        const PDFObject::Array& items = *frame.source->array_if();
        return i < items.size() ? &items[i] : nullptr;
      }
      case FrameKind::Dict:
        return dict_child(frame, *frame.source->dict_if(), i);
      case FrameKind::Stream:
        return dict_child(frame, frame.source->stream_if()->attrs, i);
      case FrameKind::Ref:
        return i == 0 ? frame.source : nullptr;
    }
    return nullptr;
  }

  static const PDFObject* dict_child(Frame& frame, const Dict& dict, std::size_t i) {
    if (i >= dict.size()) return nullptr;
    const auto& entry = *std::next(dict.begin(), static_cast<std::ptrdiff_t>(i));
    frame.key = text_to_py(entry.first);
    return &entry.second;
  }

  static void accept(Frame& frame, py::object value) {
    switch (frame.kind) {
      case FrameKind::Array:
        if (PyList_Append(frame.target.ptr(), value.ptr()) != 0) throw py::error_already_set();
        return;
      case FrameKind::Dict:
      case FrameKind::Stream:
        if (PyDict_SetItem(frame.target.ptr(), frame.key.ptr(), value.ptr()) != 0) {
          throw py::error_already_set();
        }
        return;
      case FrameKind::Ref:
        frame.target = std::move(value);
        return;
    }
  }

  py::object finish(Frame& frame) {
    py::object value = frame.kind == FrameKind::Stream ? frame.stream : frame.target;
    if (!frame.value_key) return value;
    in_progress_values_.erase(*frame.value_key);
    // Containers were stored when they were made; a chain of references gets its value now.
    ConvertedObjects::store_value(made_.by_value, *frame.value_key, {frame.owned, value});
    if (!frame.memo_key) return made_.by_value.at(*frame.value_key).value;
    in_progress_.erase(*frame.memo_key);
    return made_.by_reference.try_emplace(*frame.memo_key, std::move(value)).first->second;
  }

  const ToPyOptions& options_;
  py::object doc_;
  std::vector<Frame> stack_;
  ConvertedObjects own_made_;  // declared before made_, which may refer to it
  ConvertedObjects& made_;
  // The referenced objects whose values this conversion is building, by reference and by value.
  std::unordered_set<std::uint64_t> in_progress_;
  std::unordered_set<ValueKey, ConvertedObjects::ValueKeyHash> in_progress_values_;
};

}  // namespace

py::object pdf_object_to_py_internal(const PDFObject& object, const ToPyOptions& options) {
  return DocumentConversion(options).run(object);
}

py::object pdf_shared_object_to_py(const SharedObject& object, const ToPyOptions& options) {
  return DocumentConversion(options).run_shared(object);
}

py::object pdf_object_to_py(const PDFObject& object, ObjectResolver resolver) {
  ToPyOptions options;
  options.resolve_refs = true;
  options.resolver = std::move(resolver);
  return pdf_object_to_py_internal(object, options);
}

}  // namespace kordune::python
