// Where the document that a file's last "startxref" describes begins. Its offsets count from the
// start of the file, except in a file glued after another one (`cat a.pdf b.pdf`) or sent with
// a mail or HTTP header in front: there they count from the document's own "%PDF-" header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/document/object_header_scan.h"

namespace kordune {

// Every "%PDF-" in the bytes, in file order.
std::vector<std::size_t> find_pdf_headers(std::span<const std::uint8_t> data);

// Whether a cross-reference section starts at `pos`: the keyword "xref", or an object header of
// the scan whose dictionary, read within the object's extent, has /Type /XRef.
bool starts_xref_section(std::span<const std::uint8_t> data, const ObjectHeaderScan& scan,
                         std::size_t pos);

// For a `startxref` that lands on no section counted from the start of the file: the "%PDF-"
// header after the file's first byte, the last first, from which it lands on one, unless that
// header lies in a stream's data. `scan` is asked for only when a landing place may be an
// object header, or when the header follows another.
std::optional<std::size_t> find_document_base(std::span<const std::uint8_t> data,
                                              std::size_t startxref,
                                              const std::function<const ObjectHeaderScan&()>& scan);

}  // namespace kordune
