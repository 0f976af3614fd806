#include "core/document/object_stream_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <new>

#include "core/parser/blank_bytes.h"
#include "core/parser/pdf_parser.h"
#include "core/parser/ps_base_parser.h"

namespace kordune {
namespace {

// The first stretch decoded for a member's value; doubled while the value runs past it.
constexpr std::size_t kFirstWindow = 4096;
// The least a stream is decoded at its first use: most object streams are shorter, so they are
// decoded whole at once and their decoding state freed.
constexpr std::size_t kFirstDecode = 64 * 1024;
// A whole stream that ends in a longer run of blanks keeps only one of them: nothing can be
// read from such a run but the end of the data, which the one blank still gives.
constexpr std::size_t kTrimmedBlankRun = 64 * 1024;

// /N or /First: present, an integer, not negative.
Result<std::size_t> size_entry(const Dict& attrs, std::string_view key) {
  const PDFObject* value = attrs.get(key);
  if (value == nullptr) {
    return fail(PdfError::syntax_error(fmt::format("missing {} in ObjStm", key)));
  }
  std::int64_t n = KD_TRY(value->as_int());
  if (n < 0) return fail(PdfError::syntax_error(fmt::format("invalid {} in ObjStm: {}", key, n)));
  return static_cast<std::size_t>(n);
}

Result<std::int64_t> next_int(PDFParser& parser) {
  PDFObject object = KD_TRY(parser.parse_object());
  return object.as_int();
}

// The first `count` values of `header` as the object parser reads them, when they are all
// plain integers: `count` integer tokens, none of which starts a reference ("N G R"), which the
// parser tells by reading two tokens past a number; no "R" among the two tokens after the last
// one makes sure of it. Nothing otherwise, and the parser reads the header itself.
std::optional<std::vector<std::int64_t>> plain_integers(std::span<const std::uint8_t> header,
                                                        std::size_t count) {
  PSBaseParser tokens(header);
  TokenView token;
  std::vector<std::int64_t> values;
  values.reserve(std::min(count, header.size() / 2 + 1));
  while (values.size() < count) {
    Result<bool> found = tokens.scan(token);
    if (!found || !*found || token.kind != PSToken::Kind::Int) return std::nullopt;
    values.push_back(token.int_value);
  }
  for (int ahead = 0; ahead < 2; ++ahead) {
    // The parser drops an error met while reading ahead; the numbers stand.
    Result<bool> found = tokens.scan(token);
    if (!found || !*found) break;
    if (token.kind == PSToken::Kind::Keyword && token.keyword == KeywordId::R) return std::nullopt;
  }
  return values;
}

std::size_t saturating_add(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max()
                                                         : a + b;
}

}  // namespace

ObjectStreamReader::ObjectStreamReader(const Dict& attrs, std::unique_ptr<InflateChain> chain)
    : n_(size_entry(attrs, "N")), first_(size_entry(attrs, "First")), chain_(std::move(chain)) {
  update_held_bytes();
}

ObjectStreamReader::ObjectStreamReader(const Dict& attrs, std::vector<std::uint8_t> decoded)
    : ObjectStreamReader(attrs, SharedBytes::from_vector(std::move(decoded))) {
  owns_whole_ = true;
  update_held_bytes();
}

ObjectStreamReader::ObjectStreamReader(const Dict& attrs, SharedBytes data)
    : n_(size_entry(attrs, "N")),
      first_(size_entry(attrs, "First")),
      whole_(std::move(data)),
      length_(whole_.size()) {
  update_held_bytes();
}

void ObjectStreamReader::decode_to(std::size_t size) {
  if (!chain_ || bytes_.size() >= size) return;
  chain_->read_into(bytes_, size - bytes_.size());
  if (chain_->finished()) {
    chain_.reset();
    length_ = bytes_.size();
    auto last = std::find_if_not(bytes_.rbegin(), bytes_.rend(), is_blank_byte);
    const auto blanks = static_cast<std::size_t>(last - bytes_.rbegin());
    if (blanks > kTrimmedBlankRun) {
      bytes_.resize(bytes_.size() - blanks + 1);
      bytes_.shrink_to_fit();
    }
  }
  update_held_bytes();
}

void ObjectStreamReader::update_held_bytes() {
  held_bytes_.store(
      bytes_.capacity() + (owns_whole_ ? whole_.size() : 0) + (chain_ ? chain_->state_bytes() : 0),
      std::memory_order_relaxed);
}

Result<void> ObjectStreamReader::check_sizes(std::size_t& n, std::size_t& first) {
  n = KD_TRY(n_);
  first = KD_TRY(first_);
  decode_to(std::max({first, n, kFirstDecode}));
  if (first > decoded_length()) {
    return fail(PdfError::syntax_error(
        fmt::format("First {} exceeds ObjStm data length {}", first, decoded_length())));
  }
  // Each member needs at least two bytes of header, so /N never sizes anything beyond the data.
  if (n > decoded_length()) {
    return fail(PdfError::syntax_error(
        fmt::format("N {} exceeds ObjStm data length {}", n, decoded_length())));
  }
  if (!header_) {
    header_ = read_header(n, first);
    std::vector<std::size_t>& sorted = header_->sorted_positions;
    sorted = header_->positions;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 1; i < sorted.size(); ++i) {
      if (sorted[i] == sorted[i - 1] &&
          (header_->shared_positions.empty() || header_->shared_positions.back() != sorted[i])) {
        header_->shared_positions.push_back(sorted[i]);
      }
    }
  }
  return {};
}

Result<std::size_t> ObjectStreamReader::member_position(std::size_t index,
                                                        std::optional<std::uint32_t> expected) {
  std::size_t n = 0;
  std::size_t first = 0;
  KD_TRY_VOID(check_sizes(n, first));
  if (index >= n) return fail(PdfError::syntax_error(fmt::format("index {} >= N {}", index, n)));
  if (header_->error) return fail(*header_->error);
  if (expected && header_->numbers[index] != static_cast<std::int64_t>(*expected)) {
    return fail(PdfError::syntax_error(fmt::format("ObjStm member {} is object {}, not {}", index,
                                                   header_->numbers[index], *expected)));
  }
  const std::size_t position = header_->positions[index];
  decode_to(position);
  if (position > decoded_length()) {
    return fail(PdfError::syntax_error(fmt::format("ObjStm object offset {} exceeds data length {}",
                                                   position, decoded_length())));
  }
  return position;
}

// The value is read over what is decoded; the reading stands once it gave a result and stopped
// short of the end of those bytes (the bytes after cannot change it) or once the whole stream is
// there. Each new attempt doubles the stretch the value has been given.
template <typename Read>
auto ObjectStreamReader::read_from(std::size_t position, Read read) {
  const std::size_t limit = next_member_position(position);
  std::size_t target = std::min(saturating_add(position, kFirstWindow), limit);
  for (;;) {
    decode_to(target);
    std::span<const std::uint8_t> rest = decoded();
    rest = rest.subspan(std::min(position, rest.size()));
    const bool at_limit = limit != SIZE_MAX && rest.size() >= limit - position;
    if (at_limit) rest = rest.first(limit - position);
    std::size_t end = 0;
    auto result = read(rest, end);
    if (!chain_ || at_limit || (result && end < rest.size())) {
      parsed_bytes_.store(saturating_add(parsed_bytes_.load(std::memory_order_relaxed), end),
                          std::memory_order_relaxed);
      return result;
    }
    target = std::min(saturating_add(decoded().size(), std::max(rest.size(), kFirstWindow)), limit);
  }
}

std::size_t ObjectStreamReader::next_member_position(std::size_t position) const {
  const std::vector<std::size_t>& sorted = header_->sorted_positions;
  auto next = std::upper_bound(sorted.begin(), sorted.end(), position);
  return next == sorted.end() ? SIZE_MAX : *next;
}

ObjectStreamReader::Reading::Reading(ObjectStreamReader& reader) : reader_(reader) {
  std::unique_lock lock(reader_.mutex_.native());
  // An unusable reader would be waited for for ever: the thread reading it is in the parent.
  while (reader_.reading_.load(std::memory_order_relaxed) != kIdle) reader_.idle().wait(lock);
  reader_.reading_.store(fork_generation(), std::memory_order_release);
  lock.unlock();
  if (void (*hook)() noexcept = while_reading_for_tests.load(std::memory_order_relaxed)) hook();
}

ObjectStreamReader::Reading::~Reading() {
  std::lock_guard lock(reader_.mutex_);
  reader_.reading_.store(kIdle, std::memory_order_release);
  reader_.idle().notify_one();
}

std::condition_variable& ObjectStreamReader::idle() {
  const std::uint64_t generation = fork_generation();
  if (idle_generation_ != generation) {
    // Nobody in this process waits on the parent's variable, and its state names waiters that
    // do not exist here: it is replaced, not destroyed.
    new (&idle_) std::condition_variable();
    idle_generation_ = generation;
  }
  return idle_;
}

Result<ObjectStreamReader::SharedValue> ObjectStreamReader::read_member_shared(
    std::size_t index, std::optional<std::uint32_t> expected) {
  Reading reading(*this);
  const std::size_t position = KD_TRY(member_position(index, expected));
  const bool shared = is_shared_position(position);
  if (shared) {
    if (auto it = shared_values_.find(position); it != shared_values_.end()) return it->second;
  }
  const auto parse = [&]() -> Result<SharedValue> {
    PDFObject object =
        KD_TRY(read_from(position, [](std::span<const std::uint8_t> bytes, std::size_t& end) {
          PDFParser parser(bytes);
          Result<PDFObject> parsed = parser.parse_object();
          end = parser.tell();
          return parsed;
        }));
    return std::make_shared<const PDFObject>(std::move(object));
  };
  Result<SharedValue> value = parse();
  if (shared) shared_values_.emplace(position, value);
  return value;
}

Result<PDFObject> ObjectStreamReader::read_member(std::size_t index,
                                                  std::optional<std::uint32_t> expected) {
  SharedValue value = KD_TRY(read_member_shared(index, expected));
  return PDFObject(*value);
}

bool ObjectStreamReader::is_shared_position(std::size_t position) const {
  const std::vector<std::size_t>& shared = header_->shared_positions;
  return !shared.empty() && std::binary_search(shared.begin(), shared.end(), position);
}

std::optional<bool> ObjectStreamReader::peek_member(std::size_t index, std::uint32_t expected,
                                                    MemberPeek peek) {
  Reading reading(*this);
  Result<std::size_t> position = member_position(index, expected);
  if (!position) return std::nullopt;
  if (!is_shared_position(*position)) return read_from(*position, peek);
  const auto key = std::make_pair(*position, peek);
  if (auto it = shared_peeks_.find(key); it != shared_peeks_.end()) return it->second;
  std::optional<bool> answer = read_from(*position, peek);
  shared_peeks_.emplace(key, answer);
  return answer;
}

ObjectStreamReader::Header ObjectStreamReader::read_header(std::size_t n, std::size_t first) const {
  Header header;
  // A pair takes at least four bytes of the header, whatever /N claims.
  const std::size_t pairs = std::min(n, first / 4 + 1);
  header.numbers.reserve(pairs);
  header.positions.reserve(pairs);
  const std::span<const std::uint8_t> bytes = decoded().first(std::min(first, decoded().size()));
  auto add_pair = [&](std::int64_t number, std::int64_t offset) -> Result<void> {
    if (offset < 0) {
      return fail(PdfError::syntax_error(fmt::format("negative ObjStm object offset: {}", offset)));
    }
    auto relative = static_cast<std::size_t>(offset);
    if (relative > std::numeric_limits<std::size_t>::max() - first) {
      return fail(PdfError::syntax_error(
          fmt::format("ObjStm offset overflow: first {} + offset {}", first, offset)));
    }
    header.numbers.push_back(number);
    header.positions.push_back(first + relative);
    return {};
  };
  if (std::optional<std::vector<std::int64_t>> values = plain_integers(bytes, 2 * n)) {
    for (std::size_t i = 0; i < n; ++i) {
      if (Result<void> pair = add_pair((*values)[2 * i], (*values)[2 * i + 1]); !pair) {
        header.error = std::move(pair).error();
        break;
      }
    }
    return header;
  }
  PDFParser parser(bytes);
  auto read_pair = [&]() -> Result<void> {
    std::int64_t number = KD_TRY(next_int(parser));
    std::int64_t offset = KD_TRY(next_int(parser));
    return add_pair(number, offset);
  };
  // Each pair takes bytes of the header, so the loop ends with the header whatever /N says.
  for (std::size_t i = 0; i < n; ++i) {
    if (Result<void> pair = read_pair(); !pair) {
      header.error = std::move(pair).error();
      break;
    }
  }
  return header;
}

std::vector<std::int64_t> ObjectStreamReader::member_numbers() {
  Reading reading(*this);
  std::size_t n = 0;
  std::size_t first = 0;
  if (!check_sizes(n, first)) return {};
  return header_->numbers;
}

}  // namespace kordune
