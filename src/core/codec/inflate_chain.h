// InflateChain: a chain of FlateDecode filters undone on demand. Bytes are produced only as a
// reader asks for them, and decoding resumes where it stopped, so a reader that needs the start
// of a huge stream pays for the start alone. What comes out, and where it stops (corrupt data,
// data that ends early, the output cap of each step), is exactly what decode_filter_chain gives
// for the same number of FlateDecode steps without predictors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/codec/output_limit.h"
#include "core/model/shared_bytes.h"

namespace kordune {

class InflateChain {
 public:
  // `steps` FlateDecode filters (at least one) over `input`; each step stops after
  // `max_output` bytes.
  InflateChain(SharedBytes input, std::size_t steps,
               std::size_t max_output = kDefaultMaxDecodedBytes);
  ~InflateChain();
  InflateChain(const InflateChain&) = delete;
  InflateChain& operator=(const InflateChain&) = delete;

  // Appends up to `count` more decoded bytes to `out`; fewer only when the chain ends.
  void read_into(std::vector<std::uint8_t>& out, std::size_t count);
  // True once every decoded byte has been handed out.
  bool finished() const;
  // Memory the decoding state holds (the inflaters' windows and the buffers between steps).
  std::size_t state_bytes() const;

  class Step;

 private:
  SharedBytes input_;
  std::vector<std::unique_ptr<Step>> steps_;
};

}  // namespace kordune
