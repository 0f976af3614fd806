#include "core/codec/inflate_chain.h"

#include <zlib.h>

#include <algorithm>

namespace kordune {
namespace {

// zlib's own state with its 32 KiB window.
constexpr std::size_t kInflaterBytes = 40 * 1024;

}  // namespace

// One inflater that pulls its input from the step before it (or from the raw input) and
// stops exactly where flate_decode stops: at the end of the deflate data, at corrupt data,
// when its input ends, or at the output cap.
class InflateChain::Step {
 public:
  Step(std::span<const std::uint8_t> raw, Step* upstream, std::size_t max_output)
      : raw_(raw), upstream_(upstream), max_output_(max_output) {
    ok_ = inflateInit(&zs_) == Z_OK;
    finished_ = !ok_;
    if (upstream_ != nullptr) buffer_.resize(kInflateInputChunk);
  }
  ~Step() {
    if (ok_) inflateEnd(&zs_);
  }
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;

  bool finished() const { return finished_; }

  // Writes up to `max` bytes to `out`; returns how many (0 only once finished).
  std::size_t read(std::uint8_t* out, std::size_t max) {
    std::size_t written = 0;
    while (written < max && !finished_) {
      if (zs_.avail_in == 0 && !input_ended_) refill();
      const std::size_t room = max_output_ - produced_;
      if (room == 0) {
        finished_ = true;
        break;
      }
      const std::size_t space = std::min({kInflateOutputChunk, room, max - written});
      zs_.next_out = out + written;
      zs_.avail_out = static_cast<uInt>(space);
      const int rc = inflate(&zs_, Z_NO_FLUSH);
      const std::size_t made = space - zs_.avail_out;
      written += made;
      produced_ += made;
      if (rc == Z_STREAM_END || rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_MEM_ERROR ||
          rc == Z_STREAM_ERROR) {
        finished_ = true;
      } else if (made == 0 && zs_.avail_in == 0 && input_ended_) {
        finished_ = true;  // the data ended before the end of the deflate stream
      }
    }
    return written;
  }

 private:
  void refill() {
    if (upstream_ == nullptr) {
      const std::size_t chunk = std::min(kInflateInputChunk, raw_.size() - raw_pos_);
      // zlib takes a non-const pointer but never writes through next_in.
      zs_.next_in = const_cast<Bytef*>(raw_.data() + raw_pos_);
      zs_.avail_in = static_cast<uInt>(chunk);
      raw_pos_ += chunk;
      input_ended_ = raw_pos_ >= raw_.size();
      return;
    }
    const std::size_t got = upstream_->read(buffer_.data(), buffer_.size());
    zs_.next_in = buffer_.data();
    zs_.avail_in = static_cast<uInt>(got);
    input_ended_ = upstream_->finished();
  }

  std::span<const std::uint8_t> raw_;
  std::size_t raw_pos_ = 0;
  Step* upstream_;
  std::vector<std::uint8_t> buffer_;
  z_stream zs_{};
  bool ok_ = false;
  bool finished_ = false;
  bool input_ended_ = false;
  std::size_t produced_ = 0;
  std::size_t max_output_;
};

InflateChain::InflateChain(SharedBytes input, std::size_t steps, std::size_t max_output)
    : input_(std::move(input)) {
  Step* upstream = nullptr;
  for (std::size_t i = 0; i < std::max<std::size_t>(steps, 1); ++i) {
    steps_.push_back(std::make_unique<Step>(input_.span(), upstream, max_output));
    upstream = steps_.back().get();
  }
}

InflateChain::~InflateChain() = default;

void InflateChain::read_into(std::vector<std::uint8_t>& out, std::size_t count) {
  Step& last = *steps_.back();
  while (count > 0 && !last.finished()) {
    const std::size_t piece = std::min(count, kInflateOutputChunk);
    const std::size_t before = out.size();
    out.resize(before + piece);
    const std::size_t got = last.read(out.data() + before, piece);
    out.resize(before + got);
    count -= got;
  }
}

bool InflateChain::finished() const { return steps_.back()->finished(); }

std::size_t InflateChain::state_bytes() const {
  // Every step but the first also buffers its input.
  return steps_.size() * kInflaterBytes + (steps_.size() - 1) * kInflateInputChunk;
}

}  // namespace kordune
