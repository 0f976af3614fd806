// PDFDocument: an opened PDF. Opening reads only the chain of cross-reference sections (or, when
// that chain gives no section, rebuilds one by scanning the file for object headers), sets up
// decryption and reads the catalog and the info dictionaries. Objects are parsed when first
// asked for and kept in a least-recently-used cache; a lookup that finds nothing is remembered.
// Each object is checked where the sections place it; one that is not there, and the catalog
// that no trailer leads to, are looked for by the same scan, made once per document when first
// needed (never for a sound file). Every read of an object stays within its extent
// (object_extents.h): from its header to the next object known to start.
//
// Documents are shared as std::shared_ptr<const PDFDocument> between Python objects, worker
// threads and streams. Everything read while opening is immutable afterwards; the caches are
// guarded by mutexes that are never held while an object is parsed or a stream decoded, and a
// per-thread set of objects being resolved stops reference cycles.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/document/document_limits.h"
#include "core/document/font_encoding_cache.h"
#include "core/document/mapped_file.h"
#include "core/document/object_cache.h"
#include "core/document/object_extents.h"
#include "core/document/object_header_scan.h"
#include "core/document/page_store.h"
#include "core/document/reference_chains.h"
#include "core/document/security_handler.h"
#include "core/document/xref.h"
#include "core/document/xref_index.h"
#include "core/model/object.h"
#include "core/model/shared_bytes.h"
#include "core/model/shared_dict.h"
#include "core/result.h"
#include "core/utils/fork_safe_mutex.h"
#include "core/utils/geometry.h"

namespace kordune {

class FontProductCache;
class HeaderPositions;
class ObjectStreamCache;
class ObjectStreamReader;
class PageIndex;
class PageLabels;
struct PDFPage;
struct ScannedMember;
struct TrailerCandidate;
struct TrailerSpan;

class PDFDocument {
 public:
  using SharedObject = std::shared_ptr<const PDFObject>;
  using Ptr = std::shared_ptr<const PDFDocument>;

  // Object cache capacity for caching on; 0 turns the cache off.
  static constexpr std::size_t kCachingOnCapacity = 1024;
  static std::size_t cache_capacity_for(bool caching) { return caching ? kCachingOnCapacity : 0; }

  // ---- Opening. Each fails only when no object header is found at all, or when decryption
  // cannot be set up (a wrong password, unsupported encryption).

  // Copies `bytes` once into a new shared buffer.
  static Result<Ptr> new_with_cache(std::span<const std::uint8_t> bytes, std::string_view password,
                                    std::size_t capacity, const DocumentLimits& limits = {});
  // Shares `bytes` without copying; stream bodies become slices of it.
  static Result<Ptr> new_from_bytes_with_cache(SharedBytes bytes, std::string_view password,
                                               std::size_t capacity,
                                               const DocumentLimits& limits = {});
  // Over a memory map made by map_file_readonly (the map is the bytes' owner).
  static Result<Ptr> new_from_mmap_with_cache(SharedBytes map, std::string_view password,
                                              std::size_t capacity,
                                              const DocumentLimits& limits = {});
  // Maps the file at `path` read-only and opens it; Io errors for files that cannot be mapped.
  static Result<Ptr> open_path(const std::string& path, std::string_view password,
                               std::size_t capacity, const DocumentLimits& limits = {});

  // ---- What opening found (immutable after opening).

  const SharedBytes& data() const { return data_; }
  // Sections in lookup order: the "startxref" section, its /XRefStm section, its /Prev section,
  // ..., and the fallback section (when present) last.
  const std::vector<XRef>& xrefs() const { return xrefs_; }
  const Dict& catalog() const { return catalog_; }
  // The info dictionaries in section order; sections that name one object share its dictionary.
  const std::vector<SharedDict>& info() const { return info_; }
  // Null for unencrypted documents. Borrowed: lives as long as the document.
  const PDFSecurityHandler* security_handler() const { return security_handler_.get(); }
  const DocumentLimits& limits() const { return limits_; }
  std::size_t cache_capacity() const { return cache_capacity_; }
  // The password the document was opened with, so that a second opening of its bytes (the page
  // roads) needs no password from the caller again.
  const std::string& password() const { return password_; }
  // Fails with Io "the file changed while it was read" once a read of the document's mapped
  // file found the file shorter than when it was mapped (the reader saw zeros there instead).
  // The mark belongs to the map, so every later call over this document fails the same way;
  // documents over other bytes never fail here. Opening, object lookups and stream decoding
  // ask it; the callers of whole-document work ask it when the work is done.
  Result<void> check_file_unchanged() const;

  // Every object number of any section, ascending, each once.
  std::vector<std::uint32_t> get_objids() const;
  // Per section, its object numbers ascending.
  std::vector<std::vector<std::uint32_t>> get_xref_objids() const;
  // Per section, its trailer (references left unresolved).
  std::vector<Dict> get_trailers() const;
  // True when every section came from the fallback scan (also when there is none).
  bool all_xrefs_are_fallback() const;
  // True when the cross-reference chain gave no section at all (no "startxref", or the section
  // it names cannot be read): the file was opened by scanning it for object headers.
  bool xref_data_unusable() const { return xref_data_unusable_; }
  // The /Root a section of the cross-reference chain names when no dictionary could be read
  // under it, and why; nothing when the catalog, or a stand-in for it, was found after all.
  struct UnreadableRoot {
    PDFObjRef ref;
    std::string cause;
  };
  const std::optional<UnreadableRoot>& unreadable_root() const { return unreadable_root_; }
  // Every object number a section lists, the object-header scan finds or an object stream
  // lists, ascending, each once. Scans the file (once per document).
  std::vector<std::uint32_t> find_all_objids() const;
  // How many objects the object-header scan finds, stored directly or in object streams.
  // Scans the file (once per document).
  std::size_t scanned_object_count() const;

  // ---- Objects. A reference's generation number plays no part in its lookup; the one a
  // section gives must match the object's header there.

  // The object, shared and immutable. Fails only with ObjectNotFound, the cycle error "circular
  // reference detected for obj N" and, for absurdly deep nesting, a SyntaxError. A lookup that
  // finds nothing after opening fails at once when asked again.
  Result<SharedObject> getobj_shared(std::uint32_t objid) const;
  // An owned deep copy of getobj_shared.
  Result<PDFObject> getobj(std::uint32_t objid) const;
  // Follows a reference (and chains of them) to the first value that is not one; any other value
  // comes back as a shared copy of itself.
  Result<SharedObject> resolve_shared(const PDFObject& obj) const;
  Result<SharedObject> resolve_internal_shared(const PDFObject& obj) const {
    return resolve_shared(obj);
  }
  // An owned deep copy of resolve_shared.
  Result<PDFObject> resolve(const PDFObject& obj) const;

  // The indirect object whose header starts at `offset`, read no further than the sections let
  // an object there reach. With `force_endstream_search`, a stream's /Length is not used.
  Result<PDFObject> parse_object_at(std::size_t offset, bool force_endstream_search) const;
  // The index-th member of object stream `stream_objid`.
  Result<PDFObject> parse_object_from_stream(std::uint32_t stream_objid, std::size_t index) const;
  // Looks the object up in an index of every object stream of the file (built on first use).
  // Objects that no section places rightly are looked for here, also when every section is the
  // scan's: the scan finds only objects stored directly.
  Result<std::optional<PDFObject>> find_obj_in_objstms(std::uint32_t objid) const;
  // The decrypted form of a directly stored object; unchanged without a security handler.
  PDFObject decrypt_object(PDFObject obj, std::uint32_t objid, std::uint16_t genno) const;

  // ---- Streams. Never fail in practice: irregular data leaves the bytes as they stand.

  // Decrypts (when needed) and undoes the stream's filters; the numbers are the stream's own.
  Result<std::vector<std::uint8_t>> decode_stream(const PDFStream& stream) const;
  // As decode_stream, with the numbers under which the stream is stored (they feed the key).
  // Each filter stops after `max_bytes` (at most the document's own limit), as a stream that
  // ends early would.
  Result<std::vector<std::uint8_t>> decode_stream_with_objid(
      const PDFStream& stream, std::uint32_t objid, std::uint16_t genno,
      std::size_t max_bytes = SIZE_MAX) const;
  // Undoes the filter chain and predictors of `stream`'s dictionary on `bytes`.
  Result<std::vector<std::uint8_t>> apply_filters(std::vector<std::uint8_t> bytes,
                                                  const PDFStream& stream,
                                                  std::size_t max_bytes = SIZE_MAX) const;
  // The stream's raw bytes, decrypted when the document is encrypted and they are not yet.
  SharedBytes decrypted_rawdata(const PDFStream& stream, std::uint32_t objid,
                                std::uint16_t genno) const;
  // When the stream's filters are FlateDecode steps only, without predictors, their number
  // (0 for a stream stored as it is): such a stream can be decoded piece by piece
  // (InflateChain). Nothing for any other chain.
  std::optional<std::size_t> inflate_steps(const PDFStream& stream) const;

  // ---- Font encodings.

  // The cached map of /Encoding object `objid`, or the map `builder` makes from `encoding` (a
  // name or an encoding dictionary), which is then cached. Any other value gives nullptr.
  std::shared_ptr<const FontEncodingMap> get_or_build_font_encoding(
      std::uint32_t objid, const PDFObject& encoding, const FontEncodingBuilder& builder) const;

  // ---- Font products (font_product_cache.h): what the document's font streams give once
  // parsed, and whole fonts, shared by every page and thread. Keeps nothing when the document
  // was opened with caching off. Lives as long as the document.
  FontProductCache& font_products() const { return *font_products_; }

  // Object numbers held by the object cache, least recently used first (for tests).
  std::vector<std::uint32_t> cached_objids() const;
  // Objects looked up in the file because the object cache did not hold them, since opening
  // (for tests). A lookup answered by a remembered failure reads nothing.
  std::size_t object_reads() const { return object_reads_.load(std::memory_order_relaxed); }
  // The section entries those lookups tried, since opening (for tests): a lookup that failed is
  // not tried again, and one whose object the chain being read gave more entries since tries
  // only those.
  std::size_t entries_tried() const { return entries_tried_.load(std::memory_order_relaxed); }
  // The bytes of the file the document's reads have spanned so far (ObjectExtents::count), the
  // header scan's included: in proportion to the file's size whatever its shape.
  std::size_t bytes_touched() const;
  // How many times the whole file was scanned for object headers: 0 until a lookup or the
  // opening needed it, then 1 (for tests).
  std::size_t header_scans() const { return header_scans_built_.load(std::memory_order_relaxed); }
  // Bytes held by the object streams being read: what has been decoded of them and their
  // decoding state (for tests).
  std::size_t object_stream_cache_bytes() const;

  // ---- Pages (page_tree.cpp, page_store.cpp).

  // The number of pages: those of the page index, which get_page, the page list, the media
  // boxes and every whole-document call read. A /Count that says otherwise is not used.
  std::size_t page_count() const;
  std::size_t get_page_count() const { return page_count(); }
  // The page count the file declares: the root /Pages node's integer /Count (0 when unusable).
  // Only a claim, used where the pages themselves cannot be counted (telling a document without
  // pages from one whose pages are lost).
  std::size_t declared_page_count() const;
  // One label per page of the page list (page_count()). NoPageLabels when the catalog has no
  // /PageLabels tree with at least one range.
  Result<PageLabels> get_page_labels() const;
  // Built on the first call; every caller sees the same index.
  const PageIndex& page_index() const;
  Result<std::vector<Rect>> page_mediaboxes() const;
  // The page cache (64 pages, least recently used evicted first) and the cached page build.
  std::shared_ptr<const PDFPage> get_cached_page(std::size_t position) const;
  void cache_page(std::size_t position, std::shared_ptr<const PDFPage> page) const;
  Result<std::shared_ptr<const PDFPage>> get_page_cached(std::size_t position) const;

  PDFDocument(const PDFDocument&) = delete;
  PDFDocument& operator=(const PDFDocument&) = delete;
  ~PDFDocument();

  // Lets tests hold the document's locks (defined by them only).
  friend struct DocumentLocksForTests;

 private:
  struct Passkey {};

 public:
  // Use the new_* functions; public only for std::make_shared.
  PDFDocument(Passkey, SharedBytes data, std::size_t capacity, const DocumentLimits& limits);

 private:
  struct ObjStmMember {
    std::uint32_t stream_objid;
    std::size_t index;
    std::size_t position;  // where the stream's object header starts
  };
  struct ObjStmIndex {
    // Each member, in the last stream in file order that lists it.
    std::unordered_map<std::uint32_t, ObjStmMember> members;
    struct Stream {
      std::size_t header;  // its position in the header scan
      std::uint32_t objid;
      std::vector<std::int64_t> members;  // as member_numbers gives them
    };
    std::vector<Stream> streams;  // in file order
  };
  // An object read at an offset, with the numbers its header gives.
  struct IndirectObject {
    std::int64_t objid;
    std::int64_t genno;
    PDFObject object;
  };
  // The numbers a lookup expects in the header it reads.
  struct ExpectedHeader {
    std::uint32_t objid;
    std::uint32_t genno;
  };

  static Result<Ptr> open(SharedBytes data, std::string_view password, std::size_t capacity,
                          const DocumentLimits& limits);

  // Opening (pdf_document_open.cpp).
  Result<void> parse(std::string_view password);
  // The chain from the section that the last "startxref" names, every offset read from the
  // start of the document it belongs to (find_document_base). False when a section of the
  // chain could not be read.
  bool load_xrefs(std::size_t startxref);
  // For a file whose "startxref" leads to no section (pdf_document_own_sections.cpp): the file's
  // last section outside every stream's data and those its /Prev chain names, each keeping only
  // its entries verified (listed_entries.h) and moved to where their objects stand; once
  // decryption is set up, the objects after the last of them come first (objects_after).
  // `startxref` is the value the file gives, if any. False, with no section kept, when no entry
  // is verified.
  bool load_own_sections(std::optional<std::size_t> startxref);
  // The objects that stand after `pos`, stored directly or in object streams, the last
  // definition of each number winning: an update's that lost its own section.
  XRef objects_after(std::size_t pos) const;
  // Moves the verified entries of `section` to where their objects stand; how many there were.
  std::size_t move_verified_entries(XRef& section, const HeaderPositions& positions);
  // The section at `offset`; a table's trailer counts its links from `links_base`, and
  // `trailer_span` gets the syntax its trailer took.
  Result<XRef> load_xref_at(std::size_t offset, std::size_t links_base,
                            std::optional<TrailerSpan>* trailer_span);
  // The cross-reference stream at `offset`, read once however many offsets lead to its object.
  Result<XRef> load_xref_stream(std::size_t offset);
  Result<XRef> read_xref_stream(std::size_t offset);
  // Merges the sections for lookups and tells the extents where their objects start. Lookups
  // that failed before are tried again: objects are now read within other bounds.
  void index_sections();
  // Decryption from the first trailer read (the sections' in order, then the scan's newest
  // first) whose /Encrypt leads to a dictionary, each object named resolved once. One that is
  // null or names an object the file does not hold is no encryption; when every other one leads
  // nowhere usable (a dictionary that cannot be read, another type), opening fails.
  Result<void> setup_security(std::string_view password);
  // The section of every object the header scan finds and every member of the object streams
  // among them (once decryption is set up), without a trailer.
  XRef scanned_section() const;
  // The dictionaries of the whole file that may serve as its trailer (xref_reader.h), found
  // once: opening may need them twice, for the scanned section's trailer and for the catalog.
  const std::vector<TrailerCandidate>& trailer_candidates();

  // The catalog (pdf_document_catalog.cpp). The dictionary a /Root or /Info value leads to:
  // through the usual lookup, else where the header scan finds its object (`scanned`); each
  // object looked for once per search.
  struct FoundDict {
    SharedObject object;  // null when there is none
    bool scanned = false;
  };
  using FoundDicts = std::unordered_map<std::uint32_t, FoundDict>;
  FoundDict find_dict(const PDFObject& value, FoundDicts& found) const;
  // Takes what find_dict found for `value`: a dictionary the scan found becomes what every later
  // lookup of its object gives.
  const Dict& keep_dict(const PDFObject& value, const FoundDict& found);
  // Appends to the info list the dictionary an /Info value leads to, when there is one.
  void add_info(const PDFObject& info, FoundDicts& found);
  // The catalog and the info dictionaries: the first /Root of the sections' trailers that leads
  // to a catalog (/Type /Catalog or a /Pages entry); else, from the whole file, the /Root of the
  // newest trailer dictionary that leads to one, the last catalog object, the newest /Root;
  // else the first dictionary a trailer's /Root leads to. The sections' /Info dictionaries, or
  // the whole file's newest one when they give none.
  void find_catalog_in_trailers_then_file();
  // /Type /Catalog: what the search of the whole file for a catalog object looks for.
  static bool has_catalog_type(const Dict& dict);
  // /Type /Catalog or a /Pages entry: what a /Root must lead to to be taken as the catalog.
  static bool has_catalog_type_or_pages(const Dict& dict);
  // The last object in file order whose dictionary has /Type /Catalog, objects stored in object
  // streams included.
  std::optional<PDFObjRef> find_last_catalog() const;
  // Why no dictionary can be read under `ref`: the error of the first place the sections give
  // for it, else of the lookup.
  std::string why_unreadable(const PDFObjRef& ref) const;
  // The object numbers the header scan finds and the object streams list, ascending, each once.
  std::vector<std::uint32_t> scanned_objids() const;

  // Objects (pdf_document_objects.cpp).
  // The header "N G obj" at `offset`, or the error of reading it.
  Result<ObjectHeaderAt> read_header_at(std::size_t offset) const;
  // Whether the first entry of the object is a member of an object stream, or the header of the
  // object followed by a dictionary: a look at the bytes, with no object parsed or cached.
  bool chain_places_dict(std::uint32_t objid) const;
  // The object whose header is at `offset` and whose bytes end at `end`. With `expected`, a
  // header with other numbers fails before anything is parsed. `stands`, when given, tells
  // whether a later end would give the same result; a stream whose data's end needs a search
  // is then left without data and not standing, for a read within a checked end.
  // `resolved_length`, when given, holds the stream's resolved /Length across such reads.
  Result<IndirectObject> parse_indirect_at(std::size_t offset, std::size_t end,
                                           std::optional<ExpectedHeader> expected = std::nullopt,
                                           bool force_endstream_search = false,
                                           bool* stands = nullptr,
                                           std::optional<std::optional<std::size_t>>*
                                               resolved_length = nullptr) const;
  // The object whose header is at `offset`, read within its extent: the one `scan` gives it when
  // the scan found it, else the sections'. A read within the next offset the sections give that
  // does not depend on where they end needs no check of that offset.
  Result<IndirectObject> read_object_at(std::size_t offset, const ObjectHeaderScan* scan,
                                        std::optional<ExpectedHeader> expected,
                                        bool force_endstream_search = false) const;
  // The lookup through `entries`, the object's, and the scan; a lookup that failed before went
  // through the first `tried` of them and the scan, and goes on from there.
  Result<SharedObject> lookup_uncached(std::uint32_t objid,
                                       std::span<const XRefIndex::Entry> entries,
                                       std::optional<std::size_t> tried) const;
  // The error of parsing the value at `at` within `end` when it failed before (guarded by
  // failed_lookups_mutex_). Sound files never fail to parse a value: inline, their reads pay
  // one load for it.
  std::optional<PdfError> value_failed_before(std::size_t at, std::size_t end) const {
    if (!any_failed_value_.load(std::memory_order_acquire)) return std::nullopt;
    return remembered_failed_value(at, end);
  }
  std::optional<PdfError> remembered_failed_value(std::size_t at, std::size_t end) const;
  void remember_failed_value(std::size_t at, std::size_t end, const PdfError& error) const;
  // The object's entries in section order: from the merged index once the chain is read, from
  // the sections read so far while it is read. Borrowed: valid until a section is added.
  std::span<const XRefIndex::Entry> entries_of(std::uint32_t objid) const;
  // The object's last definition in the file: its last header, or its member in the last object
  // stream that lists it when that stream's header comes later; the other one when that cannot
  // be read.
  std::optional<SharedObject> lookup_by_scan(std::uint32_t objid) const;
  // Built on first use, once per document.
  const ObjectHeaderScan& header_scan() const;
  // The stream's /Length (direct or indirect) when it is a positive integer.
  std::optional<std::size_t> declared_length(const Dict& attrs) const;
  // resolve_shared past object `first`, which is the reference `current`.
  Result<SharedObject> resolve_chain(std::uint32_t first, SharedObject current) const;
  SharedObject cache_get(std::uint32_t objid) const;
  void cache_insert(std::uint32_t objid, const SharedObject& object) const;
  // How many of the object's entries a lookup that found nothing went through; nothing when no
  // lookup of it failed.
  std::optional<std::size_t> failed_lookup_entries(std::uint32_t objid) const;
  void remember_failed_lookup(std::uint32_t objid, std::size_t entries) const;
  // Opening changes what a lookup sees (bounds, decryption): what failed before is looked up
  // again.
  void forget_failed_lookups();

  // Object streams (pdf_document_objstm.cpp).
  // The reader of object stream `stream_objid`, from the cache or new.
  Result<std::shared_ptr<ObjectStreamReader>> load_object_stream(std::uint32_t stream_objid) const;
  // A reader over the stream stored under (objid, genno): its data read in place when it is
  // stored unfiltered and unencrypted, decoded piece by piece when its filters allow it, else
  // decoded whole now.
  Result<std::shared_ptr<ObjectStreamReader>> make_object_stream_reader(const PDFStream& stream,
                                                                        std::uint32_t objid,
                                                                        std::uint16_t genno) const;
  // Member `index` of the stream; with `objid`, only when the stream lists that object there.
  // Members at one position of the stream share one value.
  Result<SharedObject> read_stream_member(std::uint32_t stream_objid, std::size_t index,
                                          std::optional<std::uint32_t> objid) const;
  // find_obj_in_objstms, giving the member's shared value.
  Result<std::optional<SharedObject>> find_shared_in_objstms(std::uint32_t objid) const;
  // `peek`'s answer about member `index` of the stream, read as read_stream_member(stream_objid,
  // index, objid) reads it (ObjectStreamReader::peek_member); nothing when that read would fail.
  std::optional<bool> peek_stream_member(std::uint32_t stream_objid, std::size_t index,
                                         std::uint32_t objid,
                                         std::optional<bool> (*peek)(std::span<const std::uint8_t>,
                                                                     std::size_t&)) const;
  // The page-tree walk looks at the entries and object streams of a lookup without loading.
  friend bool is_page_object(const PDFDocument& doc, std::uint32_t objid);
  // Every member of the index of object streams, in the file order of their streams.
  std::vector<ScannedMember> scanned_members() const;
  // Built on first use; null while this thread is building it (a stream's filter lookup).
  std::shared_ptr<const ObjStmIndex> objstm_index() const;
  std::shared_ptr<const ObjStmIndex> build_objstm_index() const;

  SharedBytes data_;
  std::vector<XRef> xrefs_;
  // The sections merged for lookups, built once the chain is read; lookups made while it is
  // being read (an indirect /Length) go through chain_index_, which merges the sections read so
  // far when such a lookup first needs them.
  XRefIndex xref_index_;
  bool xref_index_ready_ = false;
  mutable ChainIndex chain_index_;
  // Where each object's bytes end (after data_: it reads them).
  ObjectExtents extents_;
  bool xref_data_unusable_ = false;
  // Where the newest of the sections load_own_sections found stands, when it found them.
  std::optional<std::size_t> own_sections_at_;
  std::optional<UnreadableRoot> unreadable_root_;
  // Set once decryption is set up: object streams read before that would be read undecrypted.
  bool decryption_ready_ = false;
  Dict catalog_;
  // Objects whose lookup gives something unusable where the document needs a dictionary (the
  // catalog's /Pages), replaced at opening by what the header scan finds. Read-only afterwards.
  std::unordered_map<std::uint32_t, SharedObject> recovered_objects_;
  std::vector<SharedDict> info_;
  std::unique_ptr<PDFSecurityHandler> security_handler_;
  // The /Encrypt dictionary's object number: it is never decrypted, even when read again later.
  std::optional<std::uint32_t> encrypt_objid_;
  DocumentLimits limits_;
  std::size_t cache_capacity_;
  std::string password_;
  // While opening: each cross-reference stream tried, by where its object's value starts, with
  // the error it gave (none when it gave a section); whether the last one tried was read before.
  std::map<std::size_t, std::optional<PdfError>> xref_streams_read_;
  bool xref_stream_read_before_ = false;
  // What trailer_candidates found, once it has looked.
  std::vector<TrailerCandidate> trailer_candidates_;
  bool trailer_candidates_found_ = false;

  mutable ObjectCacheMutex cache_mutex_;
  mutable ObjectCache cache_;
  mutable std::atomic<std::size_t> object_reads_{0};
  mutable std::atomic<std::size_t> entries_tried_{0};

  mutable ForkSafeMutex font_encoding_mutex_;
  mutable std::unordered_map<std::uint32_t, std::shared_ptr<const FontEncodingMap>>
      font_encoding_cache_;

  mutable ForkSafeMutex objstm_index_mutex_;
  mutable std::shared_ptr<const ObjStmIndex> objstm_index_;

  mutable std::once_flag header_scan_once_;
  mutable std::unique_ptr<const ObjectHeaderScan> header_scan_;
  mutable std::atomic<std::size_t> header_scans_built_{0};

  // Objects whose lookup found nothing: looking again would find nothing again (until opening
  // changes what a lookup sees).
  mutable ForkSafeMutex failed_lookups_mutex_;
  mutable std::unordered_map<std::uint32_t, std::size_t> failed_lookups_;  // entries looked at
  mutable std::atomic<bool> any_failed_lookup_{false};
  // Values that failed to parse, by where they start and end: each such read is made once,
  // however many lookups (while opening too) reach it.
  mutable std::map<std::pair<std::size_t, std::size_t>, PdfError> failed_values_;
  mutable std::atomic<bool> any_failed_value_{false};
  // Where each chain of bare references walked so far ends (under the same short-held lock).
  mutable ReferenceChains chains_{failed_lookups_mutex_};

  std::unique_ptr<ObjectStreamCache> objstm_cache_;
  std::unique_ptr<FontProductCache> font_products_;
  // Whether a read found the mapped file (if data_ is one) shorter than when it was mapped.
  MapChangeWatch file_watch_;

  mutable PageStore pages_;
};

}  // namespace kordune
