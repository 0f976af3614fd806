/*
 * Judges whether a damaged copy of a PDF still reads as well as it can. read_original() records,
 * for the objects it can locate in the sound file, the value, the byte span and any decoded stream
 * data. check_copy() opens the copy and uses the edit map to sort those objects: untouched ones
 * must read exactly the same, while touched streams must still cover their surviving data. Objects
 * whose expected reading the damage leaves undecided are skipped, and damage to what the key comes
 * from exempts the whole copy.
 */
#include "support/damage_property.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string_view>

#include "core/document/xref.h"
#include "core/parser/pdf_parser.h"

namespace kordune::testing {
namespace {

// A view without a copy: the characters must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

bool is_blank(char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
bool is_delimiter(char c) {
  return std::string_view("()<>[]{}/%").find(c) != std::string_view::npos;
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first section in the order of doc.xrefs() that lists the number wins; null when none does.
const XRefEntry* entry_of(const PDFDocument& doc, std::uint32_t objid) {
  for (const XRef& xref : doc.xrefs()) {
    if (auto it = xref.offsets.find(objid); it != xref.offsets.end()) return &it->second;
  }
  return nullptr;
}

// Ranges are half-open: {10, 20} holds 10 but not 20, and an empty range such as {10, 10} holds
// nothing.
bool inside(const std::vector<std::pair<std::size_t, std::size_t>>& ranges, std::size_t pos) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [pos](const auto& r) { return r.first <= pos && pos < r.second; });
}

// The debug format quotes the text and escapes unprintable bytes, so binary data can go into a
// message; it is cut to 60 bytes.
std::string shown(std::string_view bytes) {
  return fmt::format("{:?}", bytes.size() <= 60 ? bytes : bytes.substr(0, 60));
}

// Whether the file goes on as objects at `pos`: past blanks and comments, the end of the file, a
// cross-reference section, a trailer, or a header whose value parses.
bool goes_on_as_objects(std::string_view file, std::size_t pos) {
  // A comment may be followed by more blanks and comments, so both are skipped in turn until
  // something else stands at `pos`.
  for (;;) {
    while (pos < file.size() && is_blank(file[pos])) ++pos;
    if (pos >= file.size() || file[pos] != '%') break;
    while (pos < file.size() && file[pos] != '\n' && file[pos] != '\r') ++pos;
  }
  if (pos >= file.size()) return true;
  for (std::string_view word : {"xref", "trailer", "startxref"}) {
    if (file.substr(pos, word.size()) == word) return true;
  }
  std::size_t at = pos;
  // Two rounds read the object and generation numbers, each needing a digit and then a blank: "12
  // 0 obj" passes, "12 0obj" does not.
  for (int field = 0; field < 2; ++field) {
    const std::size_t digits = at;
    while (at < file.size() && is_digit(file[at])) ++at;
    if (at == digits || at >= file.size() || !is_blank(file[at])) return false;
    while (at < file.size() && is_blank(file[at])) ++at;
  }
  if (file.substr(at, 3) != "obj") return false;
  // Parsing starts right behind "obj", so "<<" may follow without a blank. Only the value has to
  // parse; no "endobj" is asked for.
  PDFParser parser(bytes_of(file.substr(at + 3)));
  return parser.parse_object().has_value();
}

// The data of every stream in the copy that the original's streams and the damages' attached
// files give: a stream whose header, dictionary or keyword a damage broke gives none.
std::vector<std::pair<std::size_t, std::size_t>> data_in_copy(const OriginalReading& original,
                                                              const EditedCopy& copy) {
  // Half-open ranges in the copy's own positions, not the original's.
  std::vector<std::pair<std::size_t, std::size_t>> regions;
  for (const OriginalObject& object : original.objects) {
    // A member of an object stream has no data of its own; its span is that of the stream holding
    // it.
    if (!object.span.data || object.member) continue;
    const std::optional<std::size_t> head = copy.to_copy(object.span.begin);
    if (!head) continue;
    // The start is looked up in the copy, not mapped from the original, so a stream whose opening
    // no longer reads is left out.
    const std::optional<std::size_t> data =
        stream_data_start(bytes_of(copy.text()), *head, object.objid);
    if (!data) continue;
    const auto kept = copy.span_in_copy(object.span.data->first, object.span.data->second);
    // The region runs to the end of the surviving data. If none survived it is empty and matches
    // no position, and std::max keeps the end from falling before the start.
    regions.emplace_back(*data, kept ? std::max(kept->second, *data) : *data);
  }
  for (std::size_t k = 0; k < copy.edits().size(); ++k) {
    const Edit& edit = copy.edits()[k];
    if (edit.data_end <= edit.data_begin) continue;
    const auto first = copy.to_copy(edit.data_begin, k);
    // The end is exclusive and so outside the edit's data; the last byte is mapped instead and one
    // added. If either end byte is gone from the copy, there is no region.
    const auto last = copy.to_copy(edit.data_end - 1, k);
    if (first && last) regions.emplace_back(*first, *last + 1);
  }
  return regions;
}

// The numbers the copy defines again outside every stream's data: a header "N G obj" there
// that a damage wrote, or that was part of a stream's data in the original.
std::set<std::uint32_t> defined_again(const OriginalReading& original, const EditedCopy& copy) {
  // Data ranges in the original's positions, for telling headers that were mere stream data before
  // the damage.
  std::vector<std::pair<std::size_t, std::size_t>> original_data;
  for (const OriginalObject& object : original.objects) {
    if (object.span.data) original_data.push_back(*object.span.data);
  }
  const std::vector<std::pair<std::size_t, std::size_t>> regions = data_in_copy(original, copy);
  const std::string& text = copy.text();
  std::set<std::uint32_t> numbers;
  // Each "obj" is a candidate, and the header is read backwards from it. With "12 0 obj" starting
  // at 100, `at` is 105, g 104, n 103, q 102 and start 100, so the number is the text from 100 up
  // to 102.
  for (std::size_t at = text.find("obj"); at != std::string::npos; at = text.find("obj", at + 1)) {
    // Needing a blank before the word drops "endobj"; the next test drops longer words such as
    // "object".
    if (at == 0 || !is_blank(text[at - 1])) continue;
    if (at + 3 < text.size() && !is_blank(text[at + 3]) && !is_delimiter(text[at + 3])) continue;
    std::size_t g = at;
    while (g > 0 && is_blank(text[g - 1])) --g;
    std::size_t n = g;
    while (n > 0 && is_digit(text[n - 1])) --n;
    if (n == g || n == 0 || !is_blank(text[n - 1])) continue;
    std::size_t q = n;
    while (q > 0 && is_blank(text[q - 1])) --q;
    std::size_t start = q;
    while (start > 0 && is_digit(text[start - 1])) --start;
    // At most ten digits are taken, which std::stoull can convert without overflow.
    if (start == q || q - start > 10) continue;
    if (start > 0 && !is_blank(text[start - 1]) && !is_delimiter(text[start - 1])) continue;
    // A header inside a stream's data defines nothing, as with the objects of an attached file.
    if (inside(regions, start)) continue;
    bool fresh = false;
    // One byte from a damage anywhere between the number and the end of "obj" is enough, since a
    // changed digit also makes another header.
    for (std::size_t pos = start; pos < at + 3 && !fresh; ++pos) {
      fresh = copy.source_of(pos).first != EditedCopy::kOriginal;
    }
    // All bytes are the original's here, so source_of() gives a position in the original. If that
    // lay in stream data and the copy's position does not, the damage has laid the header bare.
    if (!fresh) fresh = inside(original_data, copy.source_of(start).second);
    if (fresh) {
      numbers.insert(static_cast<std::uint32_t>(std::stoull(text.substr(start, q - start))));
    }
  }
  return numbers;
}

// Why object `object`, untouched, reads otherwise in the copy; empty when it reads the same.
std::string difference(const PDFDocument& doc, const OriginalObject& object,
                       const PDFObject& got) {
  // Tests run from the value's type to the dictionary, the raw bytes and the decoded data, and the
  // first that differs is reported.
  const PDFStream* was = object.value->stream_if();
  if (was == nullptr) {
    if (*object.value == got) return "";
    return fmt::format("a {} instead of the {} it was", got.type_name(), object.value->type_name());
  }
  const PDFStream* is = got.stream_if();
  if (is == nullptr) return fmt::format("a {} instead of a stream", got.type_name());
  if (!(was->attrs == is->attrs)) return "another stream dictionary";
  if (was->rawdata.view() != is->rawdata.view()) {
    return fmt::format("{} bytes of data instead of {}: {}", is->rawdata.size(),
                       was->rawdata.size(), shown(is->rawdata.view()));
  }
  // Decoding goes through the copy's document, so equal raw bytes can still come out differently
  // if something else they depend on has changed.
  auto decoded = doc.decode_stream(*is);
  if (!decoded) return "data that no longer decode: " + decoded.error().message();
  if (std::string(decoded->begin(), decoded->end()) != object.decoded) return "other decoded data";
  return "";
}

}  // namespace

OriginalReading read_original(std::string file, std::string password) {
  OriginalReading original;
  original.file = std::move(file);
  original.password = std::move(password);
  auto opened = PDFDocument::new_from_bytes_with_cache(SharedBytes::copy_of(original.file),
                                                       original.password,
                                                       PDFDocument::kCachingOnCapacity);
  // The reading then has no document and no objects; the file and password are still filled in.
  if (!opened) return original;
  original.doc = *opened;
  const PDFDocument& doc = **opened;
  // Looks up integers held in other objects, as a /Length may be; anything that is not an integer
  // gives nothing.
  const auto integer = [&doc](std::uint32_t objid) -> std::optional<std::int64_t> {
    auto value = doc.getobj_shared(objid);
    if (!value || (*value)->int_if() == nullptr) return std::nullopt;
    return *(*value)->int_if();
  };
  const auto bytes = bytes_of(original.file);
  for (std::uint32_t objid : doc.get_objids()) {
    auto value = doc.getobj_shared(objid);
    const XRefEntry* entry = entry_of(doc, objid);
    if (!value || entry == nullptr) continue;
    // An object inside an object stream has no bytes of its own in the file, so it takes the span
    // of its holder. In the "object streams" original, objects 2 and 3 are recorded with holder
    // 10, and damage to stream 10 counts as touching both.
    std::uint32_t holder = objid;
    if (entry->in_stream) {
      if (!entry->stream_objid) continue;
      holder = *entry->stream_objid;
      entry = entry_of(doc, holder);
      // The holder must itself lie directly in the file, or its entry gives no offset to read at.
      if (entry == nullptr || entry->in_stream) continue;
    }
    // Objects that are not found whole at their offset are left out, so nothing is later demanded
    // of them.
    const std::optional<ObjectSpan> span = whole_object_at(bytes, entry->offset, holder, integer);
    if (!span) continue;
    OriginalObject object{objid, *value, *span, holder != objid, holder, ""};
    if (const PDFStream* stream = (*value)->stream_if()) {
      if (!span->data) continue;
      const auto [begin, end] = *span->data;
      const std::string_view data = std::string_view(original.file).substr(begin, end - begin);
      // Read as the bytes its /Length gives (before any decryption).
      if (doc.security_handler() == nullptr && stream->rawdata.view() != data) continue;
      // Streams that do not decode even in the sound file are no measure for a copy.
      auto decoded = doc.decode_stream(*stream);
      if (!decoded) continue;
      object.decoded.assign(decoded->begin(), decoded->end());
    }
    original.objects.push_back(std::move(object));
  }
  if (doc.security_handler() != nullptr) {
    // An /Encrypt held by reference is an object of its own, whose span must stay intact. One
    // written directly in the trailer falls under the range added below.
    for (const Dict& trailer : doc.get_trailers()) {
      const PDFObject* encrypt = trailer.get("Encrypt");
      if (encrypt == nullptr || encrypt->ref_if() == nullptr) continue;
      original.encryption_dictionary = encrypt->ref_if()->objid;
      for (const OriginalObject& object : original.objects) {
        if (object.objid == encrypt->ref_if()->objid) {
          original.key_bytes.emplace_back(object.span.begin, object.span.end);
        }
      }
    }
    std::size_t tail = original.file.rfind("trailer");
    // The leading line break keeps "startxref" from matching, and table + 1 steps over it. The
    // range starts at the earlier of the last table and the last trailer and runs to the end of
    // the file. With neither word, it is the whole file, and any damage then exempts the copy.
    const std::size_t table = original.file.rfind("\nxref");
    if (table != std::string::npos) tail = std::min(tail, table + 1);
    original.key_bytes.emplace_back(tail == std::string::npos ? 0 : tail, original.file.size());
  }
  return original;
}

CopyVerdict check_copy(const OriginalReading& original, const EditedCopy& copy) {
  CopyVerdict verdict;
  // Tested before the copy is opened: without the key's source, a failure to open or decrypt would
  // say nothing about the reader.
  for (const auto& [begin, end] : original.key_bytes) {
    if (copy.touched(begin, end)) {
      verdict.exempt = "a damage touched the bytes the file's key comes from";
      return verdict;
    }
  }
  const std::set<std::uint32_t> again = defined_again(original, copy);
  if (original.encryption_dictionary && again.count(*original.encryption_dictionary) != 0) {
    verdict.exempt = "the copy defines the encryption dictionary again";
    return verdict;
  }
  auto opened = PDFDocument::new_from_bytes_with_cache(SharedBytes::copy_of(copy.text()),
                                                       original.password,
                                                       PDFDocument::kCachingOnCapacity);
  // An unreadable copy is itself a fault, not an exemption.
  if (!opened) {
    verdict.faults.push_back("the copy does not open: " + opened.error().message());
    return verdict;
  }
  const PDFDocument& doc = **opened;
  const bool encrypted = original.doc && original.doc->security_handler() != nullptr;
  for (const OriginalObject& object : original.objects) {
    // With a second definition in the copy, either one may be what is read. This holds for the
    // holder too, as its members would change with it.
    if (again.count(object.objid) != 0 || again.count(object.holder) != 0) continue;
    auto got = doc.getobj_shared(object.objid);
    // No byte of the object changed, so it must read exactly as before, whatever happened around
    // it; an error counts as a difference.
    if (!copy.touched(object.span.begin, object.span.end)) {
      ++verdict.objects_checked;
      const std::string why = got ? difference(doc, object, **got) : got.error().message();
      if (!why.empty()) {
        verdict.faults.push_back(fmt::format(
            "object {} (untouched, at {} in the original) reads {}",
                                             object.objid, object.span.begin, why));
      }
      continue;
    }
    // The check below compares positions of raw data in the file, so it needs a stream with its
    // own span and, as decryption yields other bytes, an unencrypted file.
    if (!object.span.data || object.member || encrypted) continue;
    // A damage to its header, dictionary or keyword may have made it no stream at all.
    const std::optional<std::size_t> head = copy.to_copy(object.span.begin);
    if (!head || !stream_data_start(bytes_of(copy.text()), *head, object.objid)) continue;
    const auto kept = copy.span_in_copy(object.span.data->first, object.span.data->second);
    // Nothing of the data survived, so there is nothing to demand.
    if (!kept) continue;
    // Its /Length lands on an "endstream" a damage wrote: the stream ends there.
    const auto integer = [&doc](std::uint32_t objid) -> std::optional<std::int64_t> {
      // Resolved through the copy, so that a /Length held in another object has the value the
      // reader sees.
      auto value = doc.getobj_shared(objid);
      if (!value || (*value)->int_if() == nullptr) return std::nullopt;
      return *(*value)->int_if();
    };
    const std::optional<std::size_t> landing =
        landing_endstream(bytes_of(copy.text()), *head, object.objid, integer);
    if (landing && copy.source_of(*landing).first != EditedCopy::kOriginal) continue;
    const std::optional<std::size_t> end = copy.to_copy(object.span.end - 1);
    // Without a landing, the end has to be found from what follows. If that does not read as
    // objects, the end is open to doubt and the stream is skipped. When the object's last byte is
    // gone, `end` is empty and the stream is checked all the same.
    if (!landing && end && !goes_on_as_objects(copy.text(), *end + 1)) continue;
    ++verdict.streams_checked;
    const PDFStream* stream = got ? (*got)->stream_if() : nullptr;
    if (stream == nullptr) {
      verdict.faults.push_back(
          got ? fmt::format("stream {} (touched) reads a {}, no stream", object.objid,
                            (*got)->type_name())
              : fmt::format("stream {} (touched) no longer reads: {}", object.objid,
                            got.error().message()));
      continue;
    }
    if (stream->get_rawdata().empty()) {
      verdict.faults.push_back(
          fmt::format("stream {} (touched) reads no data, where its kept data are {}..{}",
                      object.objid, kept->first, kept->second));
      continue;
    }
    // The raw data are expected to be a view into the document's bytes, so the distance between
    // the pointers is the position in the copy.
    const std::uint8_t* base = doc.data().span().data();
    const std::uint8_t* data = stream->get_rawdata().data();
    const std::size_t size = stream->get_rawdata().size();
    if (data < base || data + size > base + doc.data().size()) {
      verdict.faults.push_back(fmt::format("stream {} (touched) reads data that are not the file's",
                                           object.objid));
      continue;
    }
    const auto begin = static_cast<std::size_t>(data - base);
    // Reading too much is accepted, losing surviving data is not: with kept data 100..180, a
    // reading of 100..200 passes and one of 100..150 is a fault.
    if (begin > kept->first || begin + size < kept->second) {
      verdict.faults.push_back(fmt::format(
          "stream {} (touched) reads bytes {}..{} of the copy, short of its kept data {}..{}: {}",
          object.objid, begin, begin + size, kept->first, kept->second,
          shown(std::string_view(reinterpret_cast<const char*>(data), size))));
    }
  }
  return verdict;
}

}  // namespace kordune::testing
