/*
 * Hands tasks from the posting threads to one worker, which sleeps until the deque holds work and
 * runs the oldest first.
 */
#include "serial_queue.hpp"

#include <future>

namespace vantiro::recorder {

SerialQueue::SerialQueue() : thread_([this](std::stop_token stop) { run(stop); }) {}

SerialQueue::~SerialQueue() {
  thread_.request_stop();
  wake_.notify_all();
}

void SerialQueue::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void SerialQueue::drain() {
  std::promise<void> done;
  auto finished = done.get_future();
  post([&done] { done.set_value(); });
  finished.wait();
}

void SerialQueue::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, stop, [this] { return !tasks_.empty(); });
    // Tested before the deque, so tasks still queued at a stop are dropped.
    if (stop.stop_requested())
      return;
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    // Released so that a running task can itself post.
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace vantiro::recorder
