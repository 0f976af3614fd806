// GzipStreamBuf: a read-only stream buffer that inflates one gzip member pulled from a source,
// so that a reader can parse the decompressed text as it arrives without holding it whole.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <streambuf>
#include <string>
#include <vector>

namespace kordune::font_detail {

class GzipStreamBuf : public std::streambuf {
 public:
  // Fills the span with compressed bytes and gives their count (0 at the end), or an error text.
  using Source = std::function<std::expected<std::size_t, std::string>(std::span<std::uint8_t>)>;

  // Reads the source `read_size` bytes at a time; more than `max_output` decompressed bytes
  // end the stream with an error.
  GzipStreamBuf(Source source, std::size_t read_size, std::size_t max_output);
  ~GzipStreamBuf() override;
  GzipStreamBuf(const GzipStreamBuf&) = delete;
  GzipStreamBuf& operator=(const GzipStreamBuf&) = delete;

  // Set once the stream failed (bad gzip data, a read error, the size cap); the stream then
  // reads as ended.
  const std::optional<std::string>& error() const { return error_; }

 protected:
  int_type underflow() override;

 private:
  int_type fail(std::string text);

  Source source_;
  std::size_t max_output_;
  std::size_t total_output_ = 0;
  z_stream zs_{};
  bool zs_ready_ = false;
  bool source_ended_ = false;
  bool member_ended_ = false;
  std::vector<std::uint8_t> in_;
  std::vector<char> out_;
  std::optional<std::string> error_;
};

}  // namespace kordune::font_detail
