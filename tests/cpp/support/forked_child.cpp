#include "support/forked_child.h"

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>

#include "core/utils/fork_safe_mutex.h"

namespace kordune::testing {
namespace {

using namespace std::chrono_literals;

constexpr unsigned kChildAlarmSeconds = 20;
constexpr auto kParentDeadline = 60s;
// How long a lock stays held after fork() began: a fork that does not wait for it is long done.
constexpr auto kHeldAfterForkBegan = 50ms;

std::atomic<unsigned long> g_forks_begun{0};

// Registered after the library's fork handlers, so that it runs before them: it tells that a
// fork has begun while the library's handlers may still wait for locks.
void watch_forks() {
  static std::once_flag once;
  std::call_once(once, [] {
    (void)fork_generation();  // the library's handlers first
    pthread_atfork([] { g_forks_begun.fetch_add(1); }, nullptr, nullptr);
  });
}

}  // namespace

int forked_exit_code(const std::function<int()>& child) {
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGALRM, SIG_DFL);
    sigset_t alarm_only;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);
    alarm(kChildAlarmSeconds);
    _exit(child());
  }
  if (pid < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + kParentDeadline;
  int status = 0;
  pid_t waited = 0;
  while ((waited = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  if (waited == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return waited == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

LockHeldAtFork::LockHeldAtFork(std::function<void()> lock, std::function<void()> unlock)
    : lock_(std::move(lock)), unlock_(std::move(unlock)) {
  watch_forks();
  const unsigned long forks_before = g_forks_begun.load();
  thread_ = std::thread([this, forks_before] {
    lock_();
    started_ = true;
    while (g_forks_begun.load() == forks_before) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(kHeldAfterForkBegan);
    unlock_();
    step_ = Step::Released;
    wait_for(Step::Retake);
    lock_();
    step_ = Step::Retaken;
    wait_for(Step::Done);
    unlock_();
  });
  while (!started_) std::this_thread::sleep_for(1ms);
}

LockHeldAtFork::~LockHeldAtFork() {
  // Whatever the test reached: a fork that never came is stood in for.
  if (step_ == Step::Holding) g_forks_begun.fetch_add(1);
  wait_for(Step::Released);
  if (step_ == Step::Released) {
    step_ = Step::Retake;
    wait_for(Step::Retaken);
  }
  step_ = Step::Done;
  thread_.join();
}

void LockHeldAtFork::retake() {
  wait_for(Step::Released);
  step_ = Step::Retake;
  wait_for(Step::Retaken);
}

void LockHeldAtFork::wait_for(Step step) {
  while (step_.load() < step) std::this_thread::sleep_for(1ms);
}

}  // namespace kordune::testing
