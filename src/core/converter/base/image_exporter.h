// ImageExporter: what a layout device needs of an image writer. The device hands it every image
// met inside a figure and ignores the answer. The extraction drivers supply one that writes the
// images as files into a directory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/model/object.h"
#include "core/result.h"

namespace kordune {

class ImageExporter {
 public:
  virtual ~ImageExporter() = default;

  // Writes the image and returns the file name given to it, or an error. `stream` holds the
  // image's attributes and raw bytes; the size is in samples; `colorspace` lists the names of
  // its colour space.
  virtual Result<std::string> export_image(std::string_view name, const PDFStream& stream,
                                           std::optional<std::int32_t> width,
                                           std::optional<std::int32_t> height,
                                           std::int32_t bits,
                                           std::span<const std::string> colorspace) = 0;
};

}  // namespace kordune
