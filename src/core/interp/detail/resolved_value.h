// ResolvedValue: a resource value with its indirect reference followed through the page's
// document, for the resource loaders, which treat a value and the object it refers to alike.
#pragma once

#include <utility>

#include "core/document/pdf_document.h"
#include "core/model/object.h"

namespace kordune::interp_detail {

class ResolvedValue {
 public:
  // `value` itself when it is no reference; the object it refers to when `doc` resolves it;
  // nothing when it is a reference and there is no document or resolution fails. `value` is
  // borrowed and must outlive this.
  ResolvedValue(const PDFObject& value, const PDFDocument* doc) : value_(&value) {
    if (value.ref_if() == nullptr) return;
    value_ = nullptr;
    if (doc == nullptr) return;
    if (auto resolved = doc->resolve_shared(value)) {
      held_ = std::move(*resolved);
      value_ = held_.get();
    }
  }

  // Null when the value could not be obtained.
  const PDFObject* get() const { return value_; }
  const Dict* dict() const { return value_ ? value_->dict_if() : nullptr; }
  const PDFObject::Array* array() const { return value_ ? value_->array_if() : nullptr; }
  const PDFStream* stream() const { return value_ ? value_->stream_if() : nullptr; }

 private:
  const PDFObject* value_;
  // Keeps a resolved object alive; shared with the document's cache.
  PDFDocument::SharedObject held_;
};

}  // namespace kordune::interp_detail
