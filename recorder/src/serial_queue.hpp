#pragma once
// A serial queue: tasks posted from any thread run one at a time, in order, on the queue's
// own thread. The capture stream delivers every sample buffer through one of these, so the
// handling of screen frames and system audio never overlaps.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vantiro::recorder {

class SerialQueue {
 public:
  SerialQueue();
  ~SerialQueue();  // runs no more tasks after the one running; joins the thread
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  // Any thread. The task runs later on the queue's thread.
  void post(std::function<void()> task);

  // Any thread but the queue's own: returns once every task posted before it has run.
  void drain();

 private:
  void run(std::stop_token stop);

  std::mutex mutex_;  // guards tasks_
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> tasks_;
  std::jthread thread_;  // last: starts after the members above exist
};

}  // namespace vantiro::recorder
