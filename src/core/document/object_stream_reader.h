// ObjectStreamReader: the members of one object stream, read on demand. The stream is decoded
// only as far as the lookups so far have needed, and later lookups resume from there (a stream
// stored unfiltered is read in place); its header (member numbers and offsets) is read once. A
// member's value lies between its offset and the next larger offset the header lists (the end
// of the stream for the last one): it is parsed from those bytes alone, decoding further only
// while the value runs to the end of what is decoded. So a member reads the same whatever was
// read before, and a value that never ends (a string never closed) costs its own bytes, never
// the rest of the stream. Every check and every result is that of decoding the whole stream
// first: a bound that lies within the decoded part cannot exceed the whole, and one that does
// not is checked against the whole once it is decoded.
//
// Shared by the threads that read the stream's members; one of them reads at a time, and the
// others wait for it. The decoding and parsing run without a lock held (the reader is marked as
// taken by a thread of this process), so a fork never leaves a lock of the reader held in the
// child; a reader that a thread of the parent was reading when the process forked is half changed
// and unusable in the child, which reads the stream with a new reader instead. Such a reader is
// never destroyed in the child: the reference of the thread that was reading stays counted there.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/codec/inflate_chain.h"
#include "core/model/dict.h"
#include "core/model/object.h"
#include "core/model/shared_bytes.h"
#include "core/result.h"
#include "core/utils/fork_safe_mutex.h"

namespace kordune {

class ObjectStreamReader {
 public:
  // A stream decoded piece by piece through `chain`.
  ObjectStreamReader(const Dict& attrs, std::unique_ptr<InflateChain> chain);
  // A stream whose decoded bytes are all there.
  ObjectStreamReader(const Dict& attrs, std::vector<std::uint8_t> decoded);
  // A stream whose bytes are all there, shared (the file's own, for a stream stored unfiltered).
  ObjectStreamReader(const Dict& attrs, SharedBytes data);

  // False when the process was forked while a thread of the parent was reading this reader.
  // Reading an unusable reader is an error of its caller. Never changes within a process once
  // it was true there (only a fork cuts a read short).
  bool usable() const {
    const std::uint64_t reading = reading_.load(std::memory_order_acquire);
    return reading == kIdle || reading == fork_generation();
  }

  // Tests only: run by every read once it has taken the reader, so that a test can fork in the
  // middle of a read. Null (nothing runs) everywhere else.
  static inline std::atomic<void (*)() noexcept> while_reading_for_tests{nullptr};

  using SharedValue = std::shared_ptr<const PDFObject>;

  // The index-th member, with the errors of reading it (/N, /First, the index, the header, the
  // member's offset, its value, which fails when it runs past the member's bytes). With
  // `expected`, the header must list that object number for the member, else the member is not
  // the object asked for (a SyntaxError). Members at one position share one value: it is parsed
  // once and every read of them gives that very value.
  Result<SharedValue> read_member_shared(std::size_t index,
                                         std::optional<std::uint32_t> expected = std::nullopt);
  // An owned copy of read_member_shared's value.
  Result<PDFObject> read_member(std::size_t index,
                                std::optional<std::uint32_t> expected = std::nullopt);
  // A yes-or-no question about a value answered from its bytes without building it (the value
  // starts them): the answer, or nothing when the bytes cannot tell; `end` is set to where the
  // reading stopped.
  using MemberPeek = std::optional<bool> (*)(std::span<const std::uint8_t> bytes,
                                             std::size_t& end);
  // `peek`'s answer about the index-th member, given the bytes read_member(index, expected)
  // would parse, after the same checks; nothing when one of them fails or `peek` cannot tell.
  std::optional<bool> peek_member(std::size_t index, std::uint32_t expected, MemberPeek peek);
  // The object numbers the header lists, in order and as written (a number that does not fit
  // 32 bits names no object), up to its first pair that is not a number and a usable offset;
  // nothing when /N or /First is unusable (the checks of read_member).
  std::vector<std::int64_t> member_numbers();
  // The bytes the reads of members' values have parsed so far (read by one thread at a time).
  std::size_t parsed_bytes() const { return parsed_bytes_.load(std::memory_order_relaxed); }
  // Bytes held: decoded bytes and decoding state.
  std::size_t held_bytes() const { return held_bytes_.load(std::memory_order_relaxed); }

 private:
  // Decodes until `size` bytes are there or the stream ends.
  void decode_to(std::size_t size);
  // What is decoded so far.
  std::span<const std::uint8_t> decoded() const {
    return whole_.data() != nullptr ? whole_.span() : std::span<const std::uint8_t>(bytes_);
  }
  // The decoded length: of the part decoded so far, or of the whole stream once it is decoded.
  std::size_t decoded_length() const { return chain_ ? bytes_.size() : length_; }
  // The header's pairs up to the first that cannot be read, and that pair's error.
  struct Header {
    std::vector<std::int64_t> numbers;
    std::vector<std::size_t> positions;  // absolute positions of the values
    std::vector<std::size_t> sorted_positions;  // the same, ascending
    std::vector<std::size_t> shared_positions;  // those given by several members, ascending
    std::optional<PdfError> error;
  };
  Header read_header(std::size_t n, std::size_t first) const;
  // /N and /First checked against the data (decoding as far as they need); reads the header
  // once they pass.
  Result<void> check_sizes(std::size_t& n, std::size_t& first);
  // The checks of read_member, then the absolute position of the member's value.
  Result<std::size_t> member_position(std::size_t index, std::optional<std::uint32_t> expected);
  // `read(bytes, end)` over the member's bytes from `position` (up to the next member's
  // position), decoding further while its result (a Result or an optional) may depend on bytes
  // not yet decoded.
  template <typename Read>
  auto read_from(std::size_t position, Read read);
  // The smallest member position the header lists after `position`, or SIZE_MAX (header read).
  std::size_t next_member_position(std::size_t position) const;
  void update_held_bytes();
  // Whether several members give `position` (header read): their value is read once.
  bool is_shared_position(std::size_t position) const;

  // Takes the reader for this thread's read for as long as it lives, waiting while another
  // thread reads it.
  class Reading {
   public:
    explicit Reading(ObjectStreamReader& reader);
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    ~Reading();

   private:
    ObjectStreamReader& reader_;
  };
  // The condition variable of this process; called with mutex_ held.
  std::condition_variable& idle();

  static constexpr std::uint64_t kIdle = UINT64_MAX;
  // Held only to take and give back the reader, never across a decoding or a parse.
  ForkSafeMutex mutex_;
  // The fork generation of the process whose thread reads the reader, or kIdle. Changed with
  // mutex_ held; read without it by usable().
  std::atomic<std::uint64_t> reading_{kIdle};
  // Waited on while another thread reads; remade in a forked child, where the parent's waiters
  // do not exist.
  std::condition_variable idle_;
  std::uint64_t idle_generation_ = fork_generation();
  // The rest is changed only by the thread that has taken the reader.
  std::atomic<std::size_t> parsed_bytes_{0};  // by the reads of members' values so far
  Result<std::size_t> n_;
  Result<std::size_t> first_;
  std::vector<std::uint8_t> bytes_;
  // The whole stream when it was given whole (then bytes_ stays empty), and whether it is held
  // for the reader alone (not the file's own bytes).
  SharedBytes whole_;
  bool owns_whole_ = false;
  // Null once the whole stream is decoded.
  std::unique_ptr<InflateChain> chain_;
  // The whole decoded length, once known (bytes_ may then lack a run of trailing blanks).
  std::size_t length_ = 0;
  // Read once.
  std::optional<Header> header_;
  // The values (or failures) at positions several members give, and the peeks' answers there.
  std::map<std::size_t, Result<SharedValue>> shared_values_;
  std::map<std::pair<std::size_t, MemberPeek>, std::optional<bool>> shared_peeks_;
  std::atomic<std::size_t> held_bytes_{0};
};

}  // namespace kordune
