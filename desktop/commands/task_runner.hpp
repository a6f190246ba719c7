#pragma once
// Worker threads for the asynchronous commands: their waits (recorder locks, the
// recorder's first reply, the stop grace period) block a worker, never the main thread.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vantiro::desktop {

class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  // Queues `task`; may be called from any thread.
  virtual void post(std::function<void()> task) = 0;
};

// A fixed pool of worker threads. The destructor drops the tasks still queued (the program
// is ending: nobody waits for their replies, and a queued recorder start must not launch
// one), lets the running ones return and joins.
class ThreadPoolRunner final : public TaskRunner {
 public:
  explicit ThreadPoolRunner(unsigned workers);
  ~ThreadPoolRunner() override;
  ThreadPoolRunner(const ThreadPoolRunner&) = delete;
  ThreadPoolRunner& operator=(const ThreadPoolRunner&) = delete;

  void post(std::function<void()> task) override;

 private:
  void work(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  std::vector<std::jthread> workers_;
};

}  // namespace vantiro::desktop
