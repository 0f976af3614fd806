// Finding and reading CMap data files; the builders are in cmap_data_build.cpp.
#include "core/font/cmap_data_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>
#include <system_error>

#include "core/font/detail/cmap_data_json.h"
#include "core/font/detail/gzip_streambuf.h"

namespace kordune {
namespace {

namespace fs = std::filesystem;
using font_detail::GzipStreamBuf;

std::string os_error_text(int errno_value) {
  return fmt::format("{} (os error {})", std::strerror(errno_value), errno_value);
}

CMapDataError parse_error(std::string_view label, std::string_view detail) {
  return CMapDataError{CMapDataError::Kind::Parse,
                       fmt::format("failed to parse {}: {}", label, detail)};
}

// Parses the text the buffer inflates; a failure of the stream wins over what the JSON reader
// made of the stream's early end.
CMapDataResult<CMapDataValue> parse_stream(GzipStreamBuf& buffer, std::string_view label) {
  std::istream text(&buffer);
  std::expected<CMapDataValue, std::string> document = font_detail::parse_cmap_data_json(text);
  if (buffer.error()) return std::unexpected(parse_error(label, *buffer.error()));
  if (!document) return std::unexpected(parse_error(label, document.error()));
  return std::move(*document);
}

// Closes the descriptor when the read is over.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Whole components: "/data/cmap-other/x" does not lie inside "/data/cmap".
bool lies_inside(const fs::path& path, const fs::path& dir) {
  return std::mismatch(dir.begin(), dir.end(), path.begin(), path.end()).first == dir.end();
}

// The document of the load name's file, from the first directory that holds it.
CMapDataResult<CMapDataValue> read_named(std::span<const fs::path> dirs,
                                         std::string_view load_name) {
  std::optional<fs::path> path = find_cmap_data_file(dirs, fmt::format("{}.json.gz", load_name));
  if (!path) {
    return std::unexpected(CMapDataError{CMapDataError::Kind::NotFound,
                                         fmt::format("CMap not found: {}", load_name)});
  }
  return read_cmap_data_file(*path);
}

}  // namespace

CMapDataResult<CMapDataValue> parse_cmap_data(std::span<const std::uint8_t> gzip_data,
                                              std::string_view label, std::size_t max_bytes) {
  GzipStreamBuf::Source source =
      [gzip_data](std::span<std::uint8_t> out) mutable -> std::expected<std::size_t, std::string> {
    const std::size_t n = std::min(out.size(), gzip_data.size());
    std::copy_n(gzip_data.begin(), n, out.begin());
    gzip_data = gzip_data.subspan(n);
    return n;
  };
  GzipStreamBuf buffer(std::move(source), kCMapDataReadBuffer, max_bytes);
  return parse_stream(buffer, label);
}

CMapDataResult<CMapDataValue> read_cmap_data_file(const fs::path& path) {
  const std::string label = path.string();
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    return std::unexpected(
        CMapDataError{CMapDataError::Kind::Open,
                      fmt::format("failed to open {}: {}", label, os_error_text(errno))});
  }
  GzipStreamBuf::Source source =
      [fd = file.get()](std::span<std::uint8_t> out) -> std::expected<std::size_t, std::string> {
    for (;;) {
      const ssize_t n = ::read(fd, out.data(), out.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return std::unexpected(os_error_text(errno));
    }
  };
  GzipStreamBuf buffer(std::move(source), kCMapDataReadBuffer, kMaxCMapDataBytes);
  return parse_stream(buffer, label);
}

std::optional<fs::path> find_cmap_data_file(std::span<const fs::path> dirs,
                                            std::string_view file_name) {
  for (const fs::path& dir : dirs) {
    const fs::path candidate = dir / fs::path(file_name);
    std::error_code ec;
    const fs::file_status status = fs::status(candidate, ec);  // links followed
    if (ec || !fs::exists(status)) continue;
    const fs::path canonical_dir = fs::canonical(dir, ec);
    if (ec) continue;
    fs::path canonical_file = fs::canonical(candidate, ec);
    if (ec) continue;
    if (lies_inside(canonical_file, canonical_dir)) return canonical_file;
  }
  return std::nullopt;
}

CMapDataResult<CMap> load_cmap_data(std::span<const fs::path> dirs, std::string_view name) {
  CMapDataResult<CMapDataValue> document = read_named(dirs, name);
  if (!document) return std::unexpected(std::move(document.error()));
  return cmap_from_data(name, *document);
}

CMapDataResult<UnicodeMapData> load_unicode_map_data(std::span<const fs::path> dirs,
                                                     std::string_view name, bool vertical) {
  CMapDataResult<CMapDataValue> document = read_named(dirs, fmt::format("to-unicode-{}", name));
  if (!document) return std::unexpected(std::move(document.error()));
  return unicode_map_from_data(name, vertical, *document);
}

}  // namespace kordune
