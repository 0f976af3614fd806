// Files named by callers: only regular files are opened, never waiting on a FIFO, and they are
// read to their end whatever size the file system reports.
#include "core/utils/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace kordune {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

class RegularFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("kordune-regular-file-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

TEST_F(RegularFileTest, TheReportedSizeIsOnlyAHint) {
  // Past several read chunks, so that the buffer grows more than once.
  const std::vector<std::uint8_t> bytes = pattern(200'003);
  const fs::path path = root_ / "data.bin";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // A hint of nothing (a /proc file), too small (the file grew) and too large (it shrank).
  for (std::size_t hint : {std::size_t{0}, std::size_t{10}, bytes.size(), std::size_t{1} << 22}) {
    auto file = open_regular_file(path.c_str());
    ASSERT_TRUE(file.has_value());
    std::vector<std::uint8_t> out = {0xAA};  // appended to, not replaced
    EXPECT_EQ(read_to_end(file->get(), hint, out), 0);
    ASSERT_EQ(out.size(), bytes.size() + 1) << hint;
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin() + 1)) << hint;
    EXPECT_EQ(reported_size(file->get()), bytes.size());
  }
}

TEST_F(RegularFileTest, ProcFilesReportNoSizeAndAreReadWhole) {
  auto file = open_regular_file("/proc/version");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(reported_size(file->get()), 0u);
  std::vector<std::uint8_t> out;
  EXPECT_EQ(read_to_end(file->get(), reported_size(file->get()), out), 0);
  std::ifstream again("/proc/version", std::ios::binary);
  const std::string expected{std::istreambuf_iterator<char>(again), {}};
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(std::string(out.begin(), out.end()), expected);
}

TEST_F(RegularFileTest, ReadsAPipeUntilItsWriterCloses) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::vector<std::uint8_t> bytes = pattern(150'000);  // more than a pipe buffers
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(ends[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(ends[1]);
  });
  std::vector<std::uint8_t> out;
  EXPECT_EQ(read_to_end(ends[0], 0, out), 0);
  writer.join();
  ::close(ends[0]);
  EXPECT_EQ(out, bytes);
}

TEST_F(RegularFileTest, OnlyRegularFilesOpenAndNothingWaits) {
  const fs::path fifo = root_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A writer is held open, so that even an open that waited for one would return here.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  auto from_fifo = open_regular_file(fifo.c_str());
  ::close(writer);
  ASSERT_FALSE(from_fifo.has_value());
  EXPECT_TRUE(from_fifo.error().not_regular);

  auto from_dir = open_regular_file(root_.c_str());
  ASSERT_FALSE(from_dir.has_value());
  EXPECT_TRUE(from_dir.error().not_regular);

  auto missing = open_regular_file((root_ / "missing").c_str());
  ASSERT_FALSE(missing.has_value());
  EXPECT_FALSE(missing.error().not_regular);
  EXPECT_EQ(missing.error().error, ENOENT);

  const fs::path path = root_ / "file";
  std::ofstream(path) << "x";
  fs::create_symlink(path, root_ / "link");
  auto linked = open_regular_file((root_ / "link").c_str());
  ASSERT_TRUE(linked.has_value());
  // Opened without waiting, then read as usual.
  EXPECT_EQ(::fcntl(linked->get(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(linked->get(), F_GETFD) & FD_CLOEXEC, 0);
}

}  // namespace
}  // namespace kordune
