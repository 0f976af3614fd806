// A file the image exporter writes: created or truncated with permission bits 0666 (before the
// umask), never through a symbolic link at its name (a link there is replaced by the new file),
// and only when the name holds a regular file or nothing. Writes are buffered. A file that is
// not closed successfully (a write failed, or the writer gave up on it) is removed, so that a
// failed export leaves no partial file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <utility>
#include <vector>

#include "core/result.h"

namespace kordune::image {

class OutputFile {
 public:
  // Io with the operating system's error when the file cannot be created.
  static Result<OutputFile> create(const std::filesystem::path& path);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  ~OutputFile();

  Result<void> write(std::span<const std::uint8_t> bytes);
  // Writes out the buffer and closes the file; Io on failure (the file is then removed).
  Result<void> close();

 private:
  OutputFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  Result<void> flush();
  // Closes the file and removes it, when its name still leads to it.
  void discard();

  int fd_ = -1;
  std::filesystem::path path_;
  // Set once the file is known to be a regular file of the writer's own; anything else found
  // at the name is never removed.
  bool owned_ = false;
  std::vector<std::uint8_t> buffer_;
};

// Creates (or truncates) the file at `path` and writes all of `bytes` to it.
Result<void> write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace kordune::image
