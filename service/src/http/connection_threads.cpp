#include "http/connection_threads.hpp"

#include <algorithm>

namespace vantiro::service {

ConnectionThreads::ConnectionThreads(std::size_t count) {
  threads_.reserve(std::max<std::size_t>(count, 1));
  for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i)
    threads_.emplace_back([this] { serve(); });
}

ConnectionThreads::~ConnectionThreads() {
  shutdown();
}

void ConnectionThreads::enqueue(std::function<void()> connection) {
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(connection));
  }
  changed_.notify_one();
}

void ConnectionThreads::shutdown() {
  {
    std::lock_guard lock(mutex_);
    shutting_down_ = true;
  }
  changed_.notify_all();
  for (auto& thread : threads_)
    if (thread.joinable())
      thread.join();
}

bool ConnectionThreads::starved() const {
  std::lock_guard lock(mutex_);
  // A connection just queued while a thread is idle is about to be taken: not waiting.
  return waiting_.size() > idle_;
}

void ConnectionThreads::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    changed_.wait(lock, [this] { return !waiting_.empty() || shutting_down_; });
    --idle_;
    if (waiting_.empty())
      return;  // shutting down with nothing left to serve
    auto connection = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    connection();
    lock.lock();
  }
}

}  // namespace vantiro::service
