#include "core/api/worker_pool.h"

#include <fmt/format.h>

#include <exception>
#include <utility>

namespace kordune {

WorkerPool& WorkerPool::operator=(WorkerPool&& other) noexcept {
  if (this != &other) {
    join();
    threads_ = std::move(other.threads_);
  }
  return *this;
}

Result<WorkerPool> WorkerPool::start(std::size_t count, const std::function<void()>& body,
                                     const std::function<void()>& stop) {
  WorkerPool pool;
  pool.threads_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    try {
      pool.threads_.emplace_back(body);
    } catch (const std::exception& error) {  // std::system_error, or no memory for the thread
      stop();
      pool.join();
      return fail(PdfError::decode_error(
          fmt::format("could not start worker thread: {}", error.what())));
    }
  }
  return pool;
}

void WorkerPool::join() {
  for (std::jthread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

}  // namespace kordune
