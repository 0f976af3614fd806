#include "core/document/mapped_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/utils/built_once.h"
#include "core/utils/regular_file.h"

namespace kordune {
namespace {

// The maps the SIGBUS handler may repair. A signal handler can only reach process-wide state,
// so this table is the one deliberate global of the document layer; its slots are lock-free.
constexpr std::size_t kGuardSlots = 4096;

struct GuardSlot {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  // Set by the handler when it put zeros in place of a vanished page of this map.
  std::atomic<bool> changed{false};
};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets the mark");

GuardSlot g_slots[kGuardSlots];
// Slots at or past this index have never been claimed: lookups stop there.
std::atomic<std::size_t> g_slots_used{0};
std::atomic<std::uintptr_t> g_page_size{4096};
struct sigaction g_previous_action;

// The slot of the live map holding `address`, or null.
GuardSlot* slot_holding(std::uintptr_t address) {
  const std::size_t used = g_slots_used.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < used; ++i) {
    GuardSlot& slot = g_slots[i];
    std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    if (begin > 1 && address >= begin && address < slot.end.load(std::memory_order_acquire)) {
      return &slot;
    }
  }
  return nullptr;
}

void on_sigbus(int signal_number, siginfo_t* info, void* context) {
  auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (GuardSlot* slot = slot_holding(address)) {
    std::uintptr_t page = address & ~(g_page_size.load(std::memory_order_relaxed) - 1);
    // The page vanished because the file shrank: put zeros in its place and retry the read.
    void* zeros = mmap(reinterpret_cast<void*>(page), g_page_size.load(std::memory_order_relaxed),
                       PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros != MAP_FAILED) {
      slot->changed.store(true, std::memory_order_release);
      return;
    }
  }
  // Not ours: behave as the handler in place before us would.
  if ((g_previous_action.sa_flags & SA_SIGINFO) != 0 && g_previous_action.sa_sigaction != nullptr) {
    g_previous_action.sa_sigaction(signal_number, info, context);
  } else if (g_previous_action.sa_handler != SIG_DFL && g_previous_action.sa_handler != SIG_IGN) {
    g_previous_action.sa_handler(signal_number);
  } else {
    // Restore the default action; returning re-runs the faulting access, which then ends the
    // process as it would have without us.
    signal(signal_number, SIG_DFL);
  }
}

void install_handler() {
  static constinit BuiltOnce<const bool> installed("SIGBUS handler");
  (void)installed.get([] {
    long page = sysconf(_SC_PAGESIZE);
    if (page > 0) g_page_size.store(static_cast<std::uintptr_t>(page));
    struct sigaction action {};
    action.sa_sigaction = on_sigbus;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    sigaction(SIGBUS, &action, &previous);
    // A child forked while a thread of its parent installed the handler installs it again, and
    // finds it in place: the handler before it stays the one to fall back on.
    if ((previous.sa_flags & SA_SIGINFO) == 0 || previous.sa_sigaction != on_sigbus) {
      g_previous_action = previous;
    }
    return new bool(true);
  });
}

// Registers [begin, end); false when every slot is taken.
GuardSlot* guard(std::uintptr_t begin, std::uintptr_t end) {
  install_handler();
  for (std::size_t i = 0; i < kGuardSlots; ++i) {
    GuardSlot& slot = g_slots[i];
    std::uintptr_t expected = 0;
    // Claim with a marker that no real address has, then publish end before begin.
    if (slot.begin.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
      std::size_t used = g_slots_used.load(std::memory_order_relaxed);
      while (used <= i && !g_slots_used.compare_exchange_weak(used, i + 1,
                                                              std::memory_order_acq_rel)) {
      }
      slot.changed.store(false, std::memory_order_relaxed);
      slot.end.store(end, std::memory_order_release);
      slot.begin.store(begin, std::memory_order_release);
      return &slot;
    }
  }
  return nullptr;
}

// Owns one mapping; unregisters it before unmapping.
struct Mapping {
  void* base = nullptr;
  std::size_t size = 0;
  GuardSlot* slot = nullptr;

  Mapping(void* b, std::size_t s, GuardSlot* g) : base(b), size(s), slot(g) {}
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() {
    if (slot != nullptr) {
      slot->begin.store(0, std::memory_order_release);
      slot->end.store(0, std::memory_order_release);
    }
    munmap(base, size);
  }
};

Result<SharedBytes> read_whole(int fd, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(PdfError::io_from_errno(errno));
    if (n == 0) break;  // the file shrank meanwhile
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return SharedBytes::from_vector(std::move(bytes));
}

}  // namespace

MapChangeWatch watch_map_changes(const SharedBytes& bytes) {
  if (bytes.empty()) return MapChangeWatch();
  GuardSlot* slot = slot_holding(reinterpret_cast<std::uintptr_t>(bytes.data()));
  return slot == nullptr ? MapChangeWatch() : MapChangeWatch(&slot->changed);
}

PdfError file_changed_error() { return PdfError::io("the file changed while it was read"); }

Result<SharedBytes> map_file_readonly(const std::string& path, MapStep* failed_step) {
  auto failed = [&](MapStep step) {
    if (failed_step != nullptr) *failed_step = step;
    return fail(PdfError::io_from_errno(errno));
  };
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer (with the caller's
  // interpreter lock held); anything but a regular file is refused below.
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return failed(MapStep::Open);
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return failed(MapStep::Open);
  if (!S_ISREG(info.st_mode)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : ENODEV;
    return failed(MapStep::Map);
  }
  auto size = static_cast<std::size_t>(info.st_size);
  if (size == 0) return SharedBytes::from_vector({});
  void* base = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd.get(), 0);
  if (base == MAP_FAILED) return failed(MapStep::Map);
  auto begin = reinterpret_cast<std::uintptr_t>(base);
  GuardSlot* slot = guard(begin, begin + size);
  if (slot == nullptr) {
    munmap(base, size);
    return read_whole(fd.get(), size);
  }
  auto mapping = std::make_shared<const Mapping>(base, size, slot);
  return SharedBytes(mapping, static_cast<const std::uint8_t*>(base), size);
}

}  // namespace kordune
