// Telling a page object from its dictionary's keys: the page-tree walk learns that a kid is a
// /Type /Page object without building the values of its dictionary (its resources, boxes and
// annotations), so listing the pages of a long document costs little more than reading it.
#pragma once

#include <cstdint>

namespace kordune {

class PDFDocument;

// True when object `objid` is, as a lookup would read it, a dictionary whose type ("Type", or
// "type" when "Type" is absent) is the name Page. Stored directly or in an object stream, the
// object is read where the lookup reads it first, with the lookup's checks (the header naming the
// object, the object stream's /N, /First and list of members), up to the end of its dictionary.
// False whenever that cannot be told from the bytes alone (a header or a stream listing another
// object, a stream, repeated type keys, anything the object parser would refuse or read
// otherwise): the caller then loads the object as usual.
bool is_page_object(const PDFDocument& doc, std::uint32_t objid);

}  // namespace kordune
