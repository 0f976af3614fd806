// Finding and reading CMap data files; the builders are in cmap_data_build.cpp.
#include "core/font/cmap_data_file.h"

#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>
#include <system_error>

#include "core/font/detail/cmap_data_json.h"
#include "core/font/detail/gzip_streambuf.h"
#include "core/utils/regular_file.h"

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

// Whole components: "/data/cmap-other/x" does not lie inside "/data/cmap".
bool lies_inside(const fs::path& path, const fs::path& dir) {
  return std::mismatch(dir.begin(), dir.end(), path.begin(), path.end()).first == dir.end();
}

// The canonical path of `file_name` in `dir` when it is a regular file there whose canonical path
// lies inside the directory's.
std::optional<fs::path> candidate_in(const fs::path& dir, std::string_view file_name) {
  const fs::path candidate = dir / fs::path(file_name);
  std::error_code ec;
  // Links followed; anything but a regular file (a FIFO, a device, a directory) is absent.
  const fs::file_status status = fs::status(candidate, ec);
  if (ec || !fs::is_regular_file(status)) return std::nullopt;
  const fs::path canonical_dir = fs::canonical(dir, ec);
  if (ec) return std::nullopt;
  fs::path canonical_file = fs::canonical(candidate, ec);
  if (ec || !lies_inside(canonical_file, canonical_dir)) return std::nullopt;
  return canonical_file;
}

CMapDataError open_error(std::string_view label, const OpenFileError& error) {
  const std::string reason =
      error.not_regular ? std::string("not a regular file") : os_error_text(error.error);
  return CMapDataError{CMapDataError::Kind::Open,
                       fmt::format("failed to open {}: {}", label, reason)};
}

// Parses what the open file holds.
CMapDataResult<CMapDataValue> read_open_file(const FileDescriptor& file, std::string_view label) {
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

// The document of the load name's file, from the first directory that holds it as a regular
// file. The file is opened without blocking and checked again once open, so that a FIFO put in
// its place meanwhile is passed over too, never waited on.
CMapDataResult<CMapDataValue> read_named(std::span<const fs::path> dirs,
                                         std::string_view load_name) {
  const std::string file_name = fmt::format("{}.json.gz", load_name);
  for (const fs::path& dir : dirs) {
    const std::optional<fs::path> path = candidate_in(dir, file_name);
    if (!path) continue;
    std::expected<FileDescriptor, OpenFileError> file = open_regular_file(path->c_str());
    if (!file && file.error().not_regular) continue;
    if (!file) return std::unexpected(open_error(path->string(), file.error()));
    return read_open_file(*file, path->string());
  }
  return std::unexpected(CMapDataError{CMapDataError::Kind::NotFound,
                                       fmt::format("CMap not found: {}", load_name)});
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
  std::expected<FileDescriptor, OpenFileError> file = open_regular_file(path.c_str());
  if (!file) return std::unexpected(open_error(path.string(), file.error()));
  return read_open_file(*file, path.string());
}

std::optional<fs::path> find_cmap_data_file(std::span<const fs::path> dirs,
                                            std::string_view file_name) {
  for (const fs::path& dir : dirs) {
    if (std::optional<fs::path> path = candidate_in(dir, file_name)) return path;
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
