/*
 * Inflates a gzip member in chunks as a reader consumes it. The reader drives everything through
 * underflow, which pulls compressed bytes from the source into in_, inflates them into out_ and
 * exposes that chunk as the get area. An error or the end of the member is remembered, so later
 * calls report end of file without touching the source again.
 */
#include "core/font/detail/gzip_streambuf.h"

#include <fmt/format.h>

namespace kordune::font_detail {
namespace {

constexpr std::size_t kOutputChunk = 32 * 1024;
constexpr int kGzipOnly = 16 + MAX_WBITS;  // a gzip header is required, a zlib one refused

}  // namespace

GzipStreamBuf::GzipStreamBuf(Source source, std::size_t read_size, std::size_t max_output)
    : source_(std::move(source)), max_output_(max_output), in_(read_size), out_(kOutputChunk) {
  zs_ready_ = inflateInit2(&zs_, kGzipOnly) == Z_OK;
  if (!zs_ready_) error_ = "cannot start the gzip decoder";
}

GzipStreamBuf::~GzipStreamBuf() {
  if (zs_ready_) inflateEnd(&zs_);
}

GzipStreamBuf::int_type GzipStreamBuf::fail(std::string text) {
  error_ = std::move(text);
  setg(nullptr, nullptr, nullptr);
  return traits_type::eof();
}

GzipStreamBuf::int_type GzipStreamBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (error_ || member_ended_) return traits_type::eof();
  for (;;) {
    if (zs_.avail_in == 0 && !source_ended_) {
      std::expected<std::size_t, std::string> got = source_(in_);
      if (!got) return fail(std::move(got.error()));
      if (*got == 0) {
        source_ended_ = true;
      } else {
        zs_.next_in = in_.data();
        zs_.avail_in = static_cast<uInt>(*got);
      }
    }
    zs_.next_out = reinterpret_cast<Bytef*>(out_.data());
    zs_.avail_out = static_cast<uInt>(out_.size());
    // Z_BUF_ERROR means that no progress was possible, which is not fatal: the loop goes round to
    // fetch more input.
    const int status = inflate(&zs_, Z_NO_FLUSH);
    const std::size_t produced = out_.size() - zs_.avail_out;
    if (status == Z_STREAM_END) {
      member_ended_ = true;  // bytes after the member are not read
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      return fail(zs_.msg ? zs_.msg : zError(status));
    } else if (produced == 0 && zs_.avail_in == 0 && source_ended_) {
      return fail("unexpected end of gzip data");
    }
    total_output_ += produced;
    // Checked before setg, so the chunk that crosses the cap is not exposed to the reader; a total
    // equal to max_output_ still passes.
    if (total_output_ > max_output_) {
      return fail(fmt::format("decompressed data larger than {} bytes", max_output_));
    }
    if (produced > 0) {
      setg(out_.data(), out_.data(), out_.data() + produced);
      return traits_type::to_int_type(*gptr());
    }
    if (member_ended_) return traits_type::eof();
  }
}

}  // namespace kordune::font_detail
