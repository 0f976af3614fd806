/*
 * Collects written bytes in memory, in call order, and never returns an error.
 */
#include "core/interp/byte_writer.h"

namespace kordune {

ByteWriter::~ByteWriter() = default;

Result<void> MemoryWriter::write_all(std::span<const std::uint8_t> bytes) {
  contents_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return {};
}

Result<void> MemoryWriter::flush() {
  // No bytes are ever pending, so a flush is only counted.
  ++flush_count_;
  return {};
}

}  // namespace kordune
