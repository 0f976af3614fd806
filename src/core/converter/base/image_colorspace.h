// The colour-space names of an image, as the layout device collects them from its ColorSpace
// (or CS) entry: a name gives itself; an array gives the names among its elements, in order,
// other elements skipped; anything else gives none.
//
// The names handed to the image exporter are collected with the page's document: a space given
// by reference, and references among its array's elements, are resolved first, as if the space
// were written inline. The exporter reads names only, so an ICC-based space is followed by the
// device space of its profile's component count (N of 1, 3 or 4: DeviceGray, DeviceRGB,
// DeviceCMYK), or else by the names of its Alternate space.
#pragma once

#include <string>
#include <vector>

#include "core/model/object.h"

namespace kordune {

class PDFDocument;

// The names of `colorspace` (may be null). Without a document, references give nothing.
std::vector<std::string> image_colorspace_names(const PDFObject* colorspace,
                                                const PDFDocument* doc);

}  // namespace kordune
