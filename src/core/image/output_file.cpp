#include "core/image/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kordune::image {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr mode_t kFileMode = 0666;

// O_NONBLOCK keeps a FIFO at the name from blocking the open; the type check below refuses it.
constexpr int kOpenFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

int open_no_follow(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), kOpenFlags | O_TRUNC, kFileMode);
  if (fd >= 0 || errno != ELOOP) return fd;
  // The name is a symbolic link: replace it instead of writing where it points. O_EXCL makes a
  // link that reappears in between fail the open rather than be followed.
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
    errno = ELOOP;
    return -1;
  }
  if (::unlink(path.c_str()) != 0) return -1;
  return ::open(path.c_str(), kOpenFlags | O_EXCL, kFileMode);
}

Result<void> write_fully(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(PdfError::io_from_errno(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

Result<OutputFile> OutputFile::create(const std::filesystem::path& path) {
  const int fd = open_no_follow(path);
  if (fd < 0) return fail(PdfError::io_from_errno(errno));
  OutputFile file(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(PdfError::io_from_errno(errno));
  if (!S_ISREG(info.st_mode)) return fail(PdfError::io_from_errno(EINVAL));
  // Only regular files pass; for them O_NONBLOCK changes nothing, but clear it all the same.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file.buffer_.reserve(kBufferSize);
  return file;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)) {}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<void> OutputFile::write(std::span<const std::uint8_t> bytes) {
  if (buffer_.size() + bytes.size() > kBufferSize) KD_TRY_VOID(flush());
  if (bytes.size() >= kBufferSize) return write_fully(fd_, bytes);
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return {};
}

Result<void> OutputFile::flush() {
  KD_TRY_VOID(write_fully(fd_, buffer_));
  buffer_.clear();
  return {};
}

Result<void> OutputFile::close() {
  KD_TRY_VOID(flush());
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return fail(PdfError::io_from_errno(errno));
  return {};
}

Result<void> write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  OutputFile file = KD_TRY(OutputFile::create(path));
  KD_TRY_VOID(file.write(bytes));
  return file.close();
}

}  // namespace kordune::image
