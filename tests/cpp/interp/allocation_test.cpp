// Operators and their operands run without heap allocation once the interpreter's buffers have
// grown: the count of allocations of a run does not depend on how many operators it holds
// (content that paints its paths, so that the path itself does not grow).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "core/interp/page_interpreter.h"
#include "core/interp/resource_manager.h"

namespace {
long g_allocations = 0;
}  // namespace

// Counting replacements of the global allocation functions (the whole test binary uses them).
// Every plain, array and nothrow form is replaced, so memory from any of them reaches a
// matching deallocation under the sanitizers too; the aligned forms keep the library's pair.
// g++ takes free() inside a replacement operator delete for a mismatch with new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++g_allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size) {
  if (void* p = operator new(size, std::nothrow)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace kordune {
namespace {

long allocations_for(const std::string& unit, int repeats) {
  std::string content;
  for (int k = 0; k < repeats; ++k) content += unit;
  std::vector<std::vector<std::uint8_t>> streams(1);
  streams[0].assign(content.begin(), content.end());
  PDFResourceManager manager(true);
  PDFDevice device;
  PDFPageInterpreter<PDFDevice> interp(manager, device);
  interp.init_state(Matrix::identity());
  const long before = g_allocations;
  interp.execute(std::move(streams));
  return g_allocations - before;
}

TEST(InterpreterAllocationTest, GraphicsStateAndPathOperatorsAllocateNothingPerOperator) {
  const std::string units[] = {
      "q 1 0 0 1 5 5 cm 0.5 w 1 J 2 j 10 M 0 0 m 10 10 l 1 2 3 4 5 6 c h S Q\n",
      "0 0 10 10 re f 1 1 m 2 2 3 3 v 4 4 5 5 y b* /GS0 gs 0 0 m W n\n",
      "q q q 0 3 -3 0 0 0 cm Q Q Q 1 2 unknownop 3 4 5 6 7 8 9 m n\n",
  };
  for (const std::string& unit : units) {
    EXPECT_EQ(allocations_for(unit, 1000), allocations_for(unit, 10)) << unit;
  }
}

}  // namespace
}  // namespace kordune
