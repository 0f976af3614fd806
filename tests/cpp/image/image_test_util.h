// Helpers of the image tests: a scratch directory, file reading, zlib data and image streams.
#pragma once

#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/model/object.h"

namespace kordune::testing {

namespace fs = std::filesystem;

// A directory of its own, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string.
    std::string pattern = (fs::temp_directory_path() / "kordune-image-XXXXXX").string();
    // When mkdtemp fails, path_ stays empty, which the destructor checks before it removes
    // anything.
    path_ = fs::path(::mkdtemp(pattern.data()) != nullptr ? pattern : std::string());
  }
  ~TempDir() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  // A copy would remove the same directory a second time, while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  // Counts direct entries only: a subdirectory counts as one, and its contents are not visited.
  std::size_t file_count() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(path_), {}));
  }

 private:
  fs::path path_;
};

// Stream buffer iterators keep whitespace bytes; a file that cannot be opened gives an empty
// vector.
inline std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

inline std::vector<std::uint8_t> zlib_compress(const std::vector<std::uint8_t>& data) {
  // compressBound gives the worst-case length; compress then replaces size with the length
  // written, to which the buffer is cut.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<std::uint8_t> out(size);
  compress(out.data(), &size, data.data(), static_cast<uLong>(data.size()));
  out.resize(size);
  return out;
}

inline PDFObject name(std::string text) { return PDFObject::name(std::move(text)); }

inline PDFObject names(std::initializer_list<const char*> items) {
  PDFObject::Array array;
  for (const char* item : items) array.push_back(PDFObject::name(item));
  return PDFObject(std::move(array));
}

inline Dict dict(std::initializer_list<std::pair<const char*, PDFObject>> entries) {
  Dict out;
  for (const auto& [key, value] : entries) out.set(key, value);
  return out;
}

}  // namespace kordune::testing
