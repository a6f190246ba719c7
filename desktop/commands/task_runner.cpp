#include "commands/task_runner.hpp"

namespace vantiro::desktop {

ThreadPoolRunner::ThreadPoolRunner(unsigned workers) {
  for (unsigned i = 0; i < workers; ++i) {
    workers_.emplace_back([this](std::stop_token stop) { work(stop); });
  }
}

ThreadPoolRunner::~ThreadPoolRunner() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(queue_);
  }
  dropped.clear();  // here, on the destroying thread, before waiting for the running ones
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
      if (stop.stop_requested() || queue_.empty())
        return;  // the pool is being destroyed: what is still queued is dropped
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

}  // namespace vantiro::desktop
