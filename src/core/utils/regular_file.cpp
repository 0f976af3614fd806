#include "core/utils/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kordune {
namespace {

constexpr std::size_t kReadChunk = std::size_t{1} << 16;

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<FileDescriptor, OpenFileError> open_regular_file(const char* path) {
  FileDescriptor file(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(OpenFileError{false, errno});
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(OpenFileError{false, errno});
  if (!S_ISREG(info.st_mode)) return std::unexpected(OpenFileError{true, 0});
  // Reads of a regular file never wait anyway; clearing the flag keeps file systems that do
  // honour it from reporting EAGAIN.
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

int read_to_end(int fd, std::size_t size_hint, std::vector<std::uint8_t>& out) {
  const std::size_t start = out.size();
  std::size_t filled = start;
  // One byte past the hint, so that a file of exactly the reported size ends in one more read.
  out.resize(start + std::max(kReadChunk, size_hint + 1));
  for (;;) {
    // Grows by half of what was read, so a file that keeps growing is still read in linear time.
    if (filled == out.size()) {
      out.resize(out.size() + std::max(kReadChunk, (out.size() - start) / 2));
    }
    const ssize_t got = ::read(fd, out.data() + filled, out.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      const int error = got < 0 ? errno : 0;
      out.resize(filled);
      return error;
    }
    filled += static_cast<std::size_t>(got);
  }
}

std::size_t reported_size(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size <= 0) return 0;
  return static_cast<std::size_t>(info.st_size);
}

}  // namespace kordune
