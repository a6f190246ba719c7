#include "commands/task_runner.hpp"

namespace vantiro::desktop {

ThreadPoolRunner::ThreadPoolRunner(unsigned workers) {
  for (unsigned i = 0; i < workers; ++i) {
    workers_.emplace_back([this](std::stop_token stop) { work(stop); });
  }
}

ThreadPoolRunner::~ThreadPoolRunner() {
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
      if (queue_.empty())
        return;  // stop requested and nothing left to do
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

}  // namespace vantiro::desktop
