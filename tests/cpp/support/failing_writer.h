// A byte writer for the tests of write failures.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/interp/byte_writer.h"

namespace kordune::testing {

// Fails every write whose number (counting from 1) is in `failing` and keeps what the others
// write; every flush fails.
class FailingWriter final : public ByteWriter {
 public:
  explicit FailingWriter(std::vector<int> failing) : failing_(std::move(failing)) {}
  Result<void> write_all(std::span<const std::uint8_t> bytes) override {
    ++attempts;
    if (std::find(failing_.begin(), failing_.end(), attempts) != failing_.end()) {
      return fail(PdfError::io("disk full"));
    }
    written.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return {};
  }
  Result<void> flush() override { return fail(PdfError::io("flush failed")); }

  std::string written;
  int attempts = 0;

 private:
  std::vector<int> failing_;
};

}  // namespace kordune::testing
