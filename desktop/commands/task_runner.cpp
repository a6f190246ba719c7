#include "commands/task_runner.hpp"

namespace vantiro::desktop {

ThreadPoolRunner::ThreadPoolRunner(unsigned workers, QueuedAtEnd at_end) : at_end_(at_end) {
  for (unsigned i = 0; i < workers; ++i) {
    workers_.emplace_back([this](std::stop_token stop) { work(stop); });
  }
}

ThreadPoolRunner::~ThreadPoolRunner() {
  if (at_end_ == QueuedAtEnd::kDrop) {
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard lock(mutex_);
      dropped.swap(queue_);
    }
    dropped.clear();  // here, on the destroying thread, before waiting for the running ones
  }
  for (auto& worker : workers_)
    worker.request_stop();
  wake_.notify_all();
  workers_.clear();  // joins
}

void ThreadPoolRunner::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void ThreadPoolRunner::work(std::stop_token stop) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, stop, [this] { return !queue_.empty(); });
      // Woken by the end with nothing left to run, or told to drop what is queued.
      if (queue_.empty() || (stop.stop_requested() && at_end_ == QueuedAtEnd::kDrop))
        return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

}  // namespace vantiro::desktop
