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

// Whether `path` still names the file that `ours` describes (another file may have taken the
// name meanwhile, and is never removed).
bool still_named(const std::filesystem::path& path, const struct stat& ours) {
  struct stat named {};
  return ::lstat(path.c_str(), &named) == 0 && ours.st_dev == named.st_dev &&
         ours.st_ino == named.st_ino;
}

}  // namespace

Result<OutputFile> OutputFile::create(const std::filesystem::path& path) {
  const int fd = open_no_follow(path);
  if (fd < 0) return fail(PdfError::io_from_errno(errno));
  OutputFile file(fd, path);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(PdfError::io_from_errno(errno));
  if (!S_ISREG(info.st_mode)) return fail(PdfError::io_from_errno(EINVAL));
  file.owned_ = true;
  // Only regular files pass; for them O_NONBLOCK changes nothing, but clear it all the same.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file.buffer_.reserve(kBufferSize);
  return file;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      owned_(std::exchange(other.owned_, false)),
      buffer_(std::move(other.buffer_)) {}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
  if (fd_ < 0) return;
  const int fd = std::exchange(fd_, -1);
  struct stat ours {};
  if (owned_ && ::fstat(fd, &ours) == 0 && still_named(path_, ours)) ::unlink(path_.c_str());
  ::close(fd);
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
  if (Result<void> flushed = flush(); !flushed) {
    discard();
    return flushed;
  }
  // A close that fails may have lost data written before it, so the file goes as well.
  struct stat ours {};
  const bool known = ::fstat(fd_, &ours) == 0;
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) {
    const int error = errno;
    if (owned_ && known && still_named(path_, ours)) ::unlink(path_.c_str());
    return fail(PdfError::io_from_errno(error));
  }
  return {};
}

Result<void> write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  OutputFile file = KD_TRY(OutputFile::create(path));
  KD_TRY_VOID(file.write(bytes));
  return file.close();
}

}  // namespace kordune::image
