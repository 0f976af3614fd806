// Replacements of the global allocation functions, for a test binary that counts its
// allocations or makes large ones fail. Include this in exactly one source file of the binary:
// the whole binary then uses them. Every plain, array and nothrow form is replaced, so memory
// from any of them reaches a matching deallocation under the sanitizers too; the aligned forms
// keep the library's pair.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace kordune::testing {

struct AllocationHooks {
  long count = 0;             // allocations made
  std::size_t bytes = 0;      // bytes requested
  std::size_t fail_from = 0;  // requests of at least this many bytes fail; 0 for none
};

inline AllocationHooks g_allocation_hooks;

}  // namespace kordune::testing

// g++ takes free() inside a replacement operator delete for a mismatch with new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  kordune::testing::AllocationHooks& hooks = kordune::testing::g_allocation_hooks;
  if (hooks.fail_from != 0 && size >= hooks.fail_from) return nullptr;
  ++hooks.count;
  hooks.bytes += size;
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
