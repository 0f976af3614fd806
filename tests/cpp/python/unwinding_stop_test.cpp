// Where the unwinding that ends a thread (pthread_exit, as a finalizing interpreter ends a daemon
// thread that asks for the lock back) stops: in the scope of an UnwindingStopsHere, also while
// the thread handles an exception, where a handler that caught the unwinding would abort the
// process. C++ exceptions pass on.
#include "python/values/unwinding_stop.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/forked_child.h"

namespace kordune::python {
namespace {

// In a child: a thread ended by pthread_exit inside `body`'s scope stops there; the child then
// exits 0, the thread left behind. An abort ends the child otherwise.
template <class Body>
int exit_code_of_ended_thread(Body body) {
  return testing::forked_exit_code([&] {
    std::atomic<bool> reached{false};
    std::thread thread([&] { body(reached); });
    thread.detach();
    while (!reached.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The thread is stopped in its scope, or the unwinding has aborted the child by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
  });
}

TEST(UnwindingStopTest, TheEndOfAThreadStopsInTheScope) {
  EXPECT_EQ(exit_code_of_ended_thread([](std::atomic<bool>& reached) {
              UnwindingStopsHere stop;
              reached = true;
              pthread_exit(nullptr);
            }),
            0);
}

TEST(UnwindingStopTest, TheEndOfAThreadStopsInTheScopeWhileAnExceptionIsHandled) {
  // As a stream closes in a catch block, taking the interpreter lock back.
  EXPECT_EQ(exit_code_of_ended_thread([](std::atomic<bool>& reached) {
              try {
                throw std::runtime_error("handled");
              } catch (const std::exception&) {
                UnwindingStopsHere stop;
                reached = true;
                pthread_exit(nullptr);
              }
            }),
            0);
}

TEST(UnwindingStopTest, CppExceptionsAndReturnsPassOn) {
  bool caught = false;
  try {
    UnwindingStopsHere stop;
    throw std::runtime_error("passes");
  } catch (const std::runtime_error&) {
    caught = true;
  }
  EXPECT_TRUE(caught);
  // Inside a handler, one more exception on its way passes too.
  bool inner = false;
  try {
    throw std::logic_error("outer");
  } catch (const std::logic_error&) {
    try {
      UnwindingStopsHere stop;
      throw std::runtime_error("inner");
    } catch (const std::runtime_error&) {
      inner = true;
    }
  }
  EXPECT_TRUE(inner);
  {
    UnwindingStopsHere stop;
    stop.passed();
  }  // a scope left normally, once passed
}

}  // namespace
}  // namespace kordune::python
