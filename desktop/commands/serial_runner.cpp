#include "commands/serial_runner.hpp"

namespace vantiro::desktop {

SerialRunner::SerialRunner() : worker_([this](std::stop_token stop) { work(stop); }) {}

SerialRunner::~SerialRunner() {
  worker_.request_stop();  // wakes the worker; it ends once the queue is empty
  worker_.join();
}

void SerialRunner::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void SerialRunner::work(std::stop_token stop) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, stop, [this] { return !queue_.empty(); });
      if (queue_.empty())
        return;  // asked to stop, and everything posted has run
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

}  // namespace vantiro::desktop
