#pragma once
// The server's threads: each serves one connection for the connection's whole life (its
// requests one after another, and the idle time between them), so that an accepted
// connection waits here until a thread is free. Unlike the library's own pool it can say
// whether a connection is waiting, which lets a kept-alive connection give way.
// enqueue() from the accepting thread; starved() from any thread.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace vantiro::service {

class ConnectionThreads final : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t count);
  ~ConnectionThreads() override;
  ConnectionThreads(const ConnectionThreads&) = delete;
  ConnectionThreads& operator=(const ConnectionThreads&) = delete;

  void enqueue(std::function<void()> connection) override;
  // Serves what is queued, then joins every thread.
  void shutdown() override;

  // Whether an accepted connection is waiting because every thread is busy.
  bool starved() const;

 private:
  void serve();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> waiting_;
  std::size_t idle_ = 0;  // threads waiting for a connection (woken ones included)
  bool shutting_down_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vantiro::service
