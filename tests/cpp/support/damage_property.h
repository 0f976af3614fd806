// What a damaged copy of a PDF must still read: a damage stays where it is.
//  - Every object of the original that reads whole there (whole_object_span.h) and that no
//    damage touched reads the same value, and the same stream data, in the copy; unless the copy
//    defines its number, or that of the object stream holding it, again outside every stream's
//    data (a header a damage put between objects, or one of a stream's data after a damage broke
//    what opens that stream).
//  - Every stream a damage touched keeps every byte of its original data that the damage did
//    not remove: its data in the copy may hold more, never less. Unless what opens it was
//    broken, its /Length lands on an "endstream" a damage wrote, or what follows its "endobj"
//    no longer goes on as objects (the end of its data is then anyone's guess).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/document/pdf_document.h"
#include "support/edited_copy.h"
#include "support/whole_object_span.h"

namespace kordune::testing {

struct OriginalObject {
  std::uint32_t objid = 0;
  PDFDocument::SharedObject value;
  ObjectSpan span;  // the object stream's, for a member of one
  bool member = false;
  std::uint32_t holder = 0;  // the object stream's number, or its own
  std::string decoded;  // a stream's data, decoded
};

// The original as read once, for checking every copy of it.
struct OriginalReading {
  std::string file;
  std::string password;
  PDFDocument::Ptr doc;
  std::vector<OriginalObject> objects;  // those that read whole
  // An encrypted file's key comes from these bytes (its trailer and encryption dictionary),
  // and from the object numbered so.
  std::vector<std::pair<std::size_t, std::size_t>> key_bytes;
  std::optional<std::uint32_t> encryption_dictionary;
};

OriginalReading read_original(std::string file, std::string password = "");

struct CopyVerdict {
  std::vector<std::string> faults;  // one line each
  std::size_t objects_checked = 0;
  std::size_t streams_checked = 0;
  // Why the copy was not checked, when it was not.
  std::string exempt;
};

CopyVerdict check_copy(const OriginalReading& original, const EditedCopy& copy);

}  // namespace kordune::testing
