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

// What a runner being destroyed does with the tasks still queued.
enum class QueuedAtEnd {
  kDrop,  // the program is ending: nobody waits for their replies
  kRun,   // each must still happen (a key the person saved just before quitting)
};

// A fixed pool of worker threads. The destructor lets the running tasks return, drops or
// runs the queued ones as told, and joins. The asynchronous commands' pool drops them: a
// queued recorder start must not launch one as the program ends.
class ThreadPoolRunner final : public TaskRunner {
 public:
  explicit ThreadPoolRunner(unsigned workers, QueuedAtEnd at_end = QueuedAtEnd::kDrop);
  ~ThreadPoolRunner() override;
  ThreadPoolRunner(const ThreadPoolRunner&) = delete;
  ThreadPoolRunner& operator=(const ThreadPoolRunner&) = delete;

  void post(std::function<void()> task) override;

 private:
  void work(std::stop_token stop);

  const QueuedAtEnd at_end_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  std::vector<std::jthread> workers_;
};

// One worker thread that runs what is posted one task at a time, in the order posted, and
// everything posted before it ends. The keychain commands go through one of these: each
// keychain call holds its thread for a few hundred milliseconds, so none may run on the
// main thread, and a read sent after a save must read what was saved.
class SerialRunner final : public TaskRunner {
 public:
  // Any thread, the runner's own included (that task runs after the current one).
  void post(std::function<void()> task) override { worker_.post(std::move(task)); }

 private:
  ThreadPoolRunner worker_{1, QueuedAtEnd::kRun};
};

}  // namespace vantiro::desktop
