/*
 * Replaces the allocation functions with wrappers that call the C library's allocator and keep two
 * atomic totals. New blocks pass through counted(), which adds their size and raises the peak;
 * free and realloc take the old size off again. Both sides use malloc_usable_size, so a block
 * leaves the total by what it added.
 */
#include "heap_count.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// The C library's own allocator, which the replacements below hand every request to.
extern "C" {
// Calling malloc itself from a replacement would only enter the replacement again.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
}

namespace {

// Constant-initialised: allocations made before main (by the loader, by static constructors)
// count too, and no constructor order matters.
constinit std::atomic<std::size_t> g_in_use{0};
constinit std::atomic<std::size_t> g_peak{0};

void* counted(void* block) {
  if (block == nullptr) return nullptr;
  const std::size_t size = malloc_usable_size(block);
  const std::size_t now = g_in_use.fetch_add(size, std::memory_order_relaxed) + size;
  std::size_t peak = g_peak.load(std::memory_order_relaxed);
  // A failed exchange reloads peak, so the loop ends once another thread has stored a peak at
  // least as high.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return block;
}

void uncount(void* block) {
  if (block != nullptr) {
    g_in_use.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
  }
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return counted(__libc_malloc(size)); }

void free(void* block) {
  // The size is read from the block, so this must come before it is freed.
  uncount(block);
  __libc_free(block);
}

void* calloc(std::size_t count, std::size_t size) {
  return counted(__libc_calloc(count, size));
}

void* realloc(void* block, std::size_t size) {
  // A failed realloc leaves the block as it was: count it out only once the new one exists.
  const std::size_t before = block == nullptr ? 0 : malloc_usable_size(block);
  void* moved = __libc_realloc(block, size);
  // Null for size 0 means that the block was freed, not that the call failed, so it still has to
  // be counted out.
  if (moved == nullptr && size != 0) return nullptr;
  g_in_use.fetch_sub(before, std::memory_order_relaxed);
  return counted(moved);
}

void* reallocarray(void* block, std::size_t count, std::size_t size) {
  std::size_t total = 0;
  // Unchecked, 2^63 * 2 would wrap to 0 in 64 bits and realloc would free the block.
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(block, total);
}

void* memalign(std::size_t alignment, std::size_t size) {
  return counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  // A power of two shares no bit with its predecessor: 16 & 15 is 0, but 24 & 23 is 16, so 24 is
  // refused.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}

void* valloc(std::size_t size) { return counted(__libc_valloc(size)); }

void* pvalloc(std::size_t size) { return counted(__libc_pvalloc(size)); }

}  // extern "C"

namespace kordune::work {

std::size_t heap_in_use() { return g_in_use.load(std::memory_order_relaxed); }

std::size_t heap_peak() { return g_peak.load(std::memory_order_relaxed); }

// The load and the store are separate steps, so the new peak is exact only if no other thread
// allocates in between.
void reset_heap_peak() { g_peak.store(heap_in_use(), std::memory_order_relaxed); }

}  // namespace kordune::work
