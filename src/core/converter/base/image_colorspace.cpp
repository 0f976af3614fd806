#include "core/converter/base/image_colorspace.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/document/pdf_document.h"

namespace kordune {
namespace {

// An ICC-based space's Alternate may be an array that is ICC-based again: a chain that leads
// back to itself ends here.
constexpr std::size_t kMaxAlternates = 4;

class NameCollector {
 public:
  explicit NameCollector(const PDFDocument* doc) : doc_(doc) {}

  void collect(const PDFObject* value, std::size_t alternates) {
    value = resolved(value);
    if (value == nullptr) return;
    if (const std::string* name = value->name_if()) {
      names_.push_back(*name);
      return;
    }
    const PDFObject::Array* array = value->array_if();
    if (array == nullptr) return;
    const PDFObject* family = nullptr;
    const PDFObject* parameters = nullptr;
    for (std::size_t i = 0; i < array->size(); ++i) {
      const PDFObject* item = resolved(&(*array)[i]);
      if (item != nullptr && item->name_if() != nullptr) names_.push_back(*item->name_if());
      if (i == 0) family = item;
      if (i == 1) parameters = item;
    }
    // Only the exporter's names (collected with a document) tell an ICC-based space's family.
    if (doc_ != nullptr && family != nullptr && family->is_name("ICCBased")) {
      add_icc_family(parameters, alternates);
    }
  }

  std::vector<std::string> take() { return std::move(names_); }

 private:
  // The value a reference leads to (kept alive here), the value itself otherwise; null for a
  // reference that cannot be followed.
  const PDFObject* resolved(const PDFObject* value) {
    if (value == nullptr || value->ref_if() == nullptr) return value;
    if (doc_ == nullptr) return nullptr;
    Result<PDFDocument::SharedObject> object = doc_->resolve_shared(*value);
    if (!object) return nullptr;
    held_.push_back(std::move(*object));
    return held_.back().get();
  }

  void add_icc_family(const PDFObject* profile, std::size_t alternates) {
    const PDFStream* stream = profile != nullptr ? profile->stream_if() : nullptr;
    if (stream == nullptr) return;
    const PDFObject* n = resolved(stream->get("N"));
    const std::int64_t* components = n != nullptr ? n->int_if() : nullptr;
    const std::int64_t count = components != nullptr ? *components : 0;
    switch (count) {
      case 1: names_.push_back("DeviceGray"); break;
      case 3: names_.push_back("DeviceRGB"); break;
      case 4: names_.push_back("DeviceCMYK"); break;
      default:
        if (alternates < kMaxAlternates) collect(stream->get("Alternate"), alternates + 1);
        break;
    }
  }

  const PDFDocument* doc_;
  std::vector<std::string> names_;
  std::vector<PDFDocument::SharedObject> held_;
};

}  // namespace

std::vector<std::string> image_colorspace_names(const PDFObject* colorspace,
                                                const PDFDocument* doc) {
  NameCollector collector(doc);
  collector.collect(colorspace, 0);
  return collector.take();
}

}  // namespace kordune
