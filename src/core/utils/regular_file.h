// Reading files named by callers: opened without ever blocking, kept only when they are regular
// files, and read to their end whatever size the file system reports.
//
// Opening a FIFO for reading waits for a writer, and a device may stall too; so files are opened
// with O_NONBLOCK and refused unless fstat says they are regular files. The size fstat reports is
// only a hint: /proc files report 0 and have content, and a file may grow or shrink while it is
// read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

namespace kordune {

// Owns an open file descriptor and closes it.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

struct OpenFileError {
  // The path names something other than a regular file: a directory, FIFO, device or socket.
  bool not_regular = false;
  // Otherwise the errno of the failed open or fstat.
  int error = 0;
};

// The regular file at `path` (symbolic links followed) open for reading, close-on-exec.
std::expected<FileDescriptor, OpenFileError> open_regular_file(const char* path);

// Appends everything `fd` yields until end of file to `out`. `size_hint` (what fstat said) only
// sizes the first read. Returns 0, or the errno of a failed read (`out` then holds what was read).
int read_to_end(int fd, std::size_t size_hint, std::vector<std::uint8_t>& out);

// The size fstat reports for `fd`, 0 when it reports none.
std::size_t reported_size(int fd);

}  // namespace kordune
