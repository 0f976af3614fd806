// BuiltOnce: a value of the process built by its first user and kept for the life of the
// process (never destroyed: a worker thread may still read it while the process exits).
//
// A function-local static would do, but for fork(): its guard, taken by a thread that builds
// the value, is copied taken into a child forked meanwhile, where no thread ever gives it back,
// and the child's first user then waits for ever. A BuiltOnce marks its build with the fork
// generation of the building thread's process instead: in a child, a build that a thread of the
// parent had under way counts as never begun, and the child's first user builds the value anew
// (what the parent's thread had made so far stays unused). Nothing is held across fork().
//
// Concurrent first users in one process wait for the one that builds, so a build must never
// wait for a thread that may be waiting for the value; one made under the interpreter lock
// must not let the lock go (a waiter holding it would keep the builder from going on).
//
// Declare it `constinit` (a function-local `static constinit`, or at namespace scope): its
// state is then set before any code runs, and reading the built value costs one atomic load.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace kordune {

class BuiltOnceCell {
 public:
  constexpr explicit BuiltOnceCell(const char* name) : name_(name) {}
  BuiltOnceCell(const BuiltOnceCell&) = delete;
  BuiltOnceCell& operator=(const BuiltOnceCell&) = delete;

  // What the value is, in a few words ("glyph list").
  const char* name() const { return name_; }

  // Called with the value's name by the thread that is about to build it, when set: the tests
  // pause a build there to fork meanwhile.
  static inline std::atomic<void (*)(const char* name) noexcept> while_building_for_tests{
      nullptr};

 protected:
  void* built() const noexcept { return value_.load(std::memory_order_acquire); }
  // The value, built by `build(context)` when no thread of this process builds it already, else
  // once that thread has.
  void* build_or_wait(void* (*build)(void* context), void* context);

 private:
  std::atomic<void*> value_{nullptr};
  // The fork generation, plus one, of the process whose thread builds the value; 0 for none.
  std::atomic<std::uint64_t> builder_{0};
  const char* name_;
};

template <class T>
class BuiltOnce : public BuiltOnceCell {
 public:
  using BuiltOnceCell::BuiltOnceCell;

  // The value; on its first use in this process, made by `build`, which returns a new T that
  // this keeps from then on. An exception from `build` leaves it unbuilt, for the next use.
  template <class Build>
  T& get(Build&& build) {
    if (void* made = built()) [[likely]] return *static_cast<T*>(made);
    return *static_cast<T*>(build_or_wait(&call<std::remove_reference_t<Build>>, &build));
  }

 private:
  template <class Build>
  static void* call(void* context) {
    T* made = (*static_cast<Build*>(context))();
    return const_cast<std::remove_const_t<T>*>(made);
  }
};

}  // namespace kordune
