#pragma once
// One worker thread that runs what is posted one task at a time, in the order posted. The
// keychain commands go through one of these: each keychain call holds its thread for a few
// hundred milliseconds, so none may run on the main thread, and a read sent after a save
// must read what was saved.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "commands/task_runner.hpp"

namespace vantiro::desktop {

class SerialRunner final : public TaskRunner {
 public:
  SerialRunner();
  // Runs every task already posted, then joins. Unlike the pool, nothing queued is dropped:
  // a key the person saved just before quitting is still written.
  ~SerialRunner() override;
  SerialRunner(const SerialRunner&) = delete;
  SerialRunner& operator=(const SerialRunner&) = delete;

  // Any thread, the runner's own included (that task runs after the current one).
  void post(std::function<void()> task) override;

 private:
  void work(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  std::jthread worker_;                      // last: starts once the members above exist
};

}  // namespace vantiro::desktop
