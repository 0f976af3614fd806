// SharedDict: a read-only dictionary shared without copying. A page's resources are often one
// dictionary that every page of the document names; the page and the interpreters running it
// share the document's resolved object instead of each taking a copy of it.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>

#include "core/model/dict.h"
#include "core/model/object.h"
#include "core/utils/built_once.h"

namespace kordune {

class SharedDict {
 public:
  // The empty dictionary.
  SharedDict() = default;
  // Owns `dict`.
  explicit SharedDict(Dict dict) : dict_(std::make_shared<const Dict>(std::move(dict))) {}

  // The dictionary `object` holds, shared with whoever else holds the object (the document's
  // object cache, other pages); the empty dictionary when `object` is null or no dictionary.
  static SharedDict of_object(std::shared_ptr<const PDFObject> object) {
    SharedDict out;
    if (object == nullptr) return out;
    if (const Dict* dict = object->dict_if()) out.dict_ = std::shared_ptr<const Dict>(object, dict);
    return out;
  }

  const Dict& dict() const { return dict_ ? *dict_ : empty_dict(); }
  operator const Dict&() const { return dict(); }  // NOLINT: reads as the dictionary it shares

  const PDFObject* get(std::string_view key) const { return dict().get(key); }
  // The value of `key`, sharing the dictionary's ownership: it lives as long as the caller holds
  // it. Null when the key is absent.
  std::shared_ptr<const PDFObject> get_shared(std::string_view key) const {
    const PDFObject* value = get(key);
    if (value == nullptr) return nullptr;
    return std::shared_ptr<const PDFObject>(dict_, value);
  }
  bool contains(std::string_view key) const { return dict().contains(key); }
  std::size_t size() const { return dict().size(); }
  bool empty() const { return dict().empty(); }
  auto begin() const { return dict().begin(); }
  auto end() const { return dict().end(); }

 private:
  static const Dict& empty_dict() {
    static constinit BuiltOnce<const Dict> empty("empty shared dictionary");
    return empty.get([] { return new Dict(); });
  }

  std::shared_ptr<const Dict> dict_;
};

}  // namespace kordune
