// Replacements of the global allocation functions for the tests that watch or fail allocations.
// Include it in exactly one file of a test binary (the whole binary then uses them), which
// defines the hook:
//
//   bool allow_allocation(std::size_t size, bool nothrow);
//
// called once for every allocation of the plain and array forms; false makes the allocation
// fail (nullptr from a nothrow form, std::bad_alloc from the others). Every plain, array and
// nothrow form is replaced, so memory from any of them reaches a matching deallocation under the
// sanitizers too; the aligned forms keep the library's pair.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

bool allow_allocation(std::size_t size, bool nothrow);

// g++ takes free() inside a replacement operator delete for a mismatch with new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (!allow_allocation(size, true)) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size) {
  void* p = allow_allocation(size, false) ? std::malloc(size == 0 ? 1 : size) : nullptr;
  if (p == nullptr) throw std::bad_alloc();
  return p;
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
