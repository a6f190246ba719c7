#pragma once
// Password hashing on threads of its own. An Argon2id hash takes 64 MiB and a core for a
// good part of a second; a burst of sign-ins hashed on the server's threads would hold
// them all, and every other route would wait behind it. Here the hashes queue among
// themselves on a few workers (about one per core), and the queue is bounded: a hash that
// would wait too long is refused at once with a 503 that says when to try again, rather
// than leave its client waiting past its own time limit.
// run() from any thread; it blocks its caller until the job has run.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "util/failure.hpp"

namespace vantiro::service {

struct HashingPoolConfig {
  // Hashes at once.
  int workers = 1;
  // Hashes that may wait for a worker; the next one is refused.
  int max_waiting = 16;
  // A hash whose wait, estimated from the recent ones, would be longer is refused too: a
  // slow machine refuses before its clients give up.
  std::chrono::milliseconds max_wait{2000};
};

class HashingPool {
 public:
  explicit HashingPool(HashingPoolConfig config);
  // Runs what is still queued, then joins the workers.
  ~HashingPool();
  HashingPool(const HashingPool&) = delete;
  HashingPool& operator=(const HashingPool&) = delete;

  // Runs `job` on a worker and answers its result, or a 503 (with Retry-After) when the
  // queue is full. An exception of `job` is thrown here.
  template <typename T>
  Outcome<T> run(std::function<T()> job) {
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(job));
    auto result = task->get_future();
    if (auto refused = submit([task] { (*task)(); }))
      return *refused;
    return result.get();
  }

  // Jobs waiting for a worker (not those running).
  std::size_t waiting() const;
  // Hashes running and waiting at most: the callers this pool can hold blocked at once.
  std::size_t capacity() const;

 private:
  // Queues `job`, or answers the failure that refuses it.
  std::optional<Failure> submit(std::function<void()> job);
  void work();
  // Under mutex_: how long a job queued now would wait, from the recent hashes.
  std::chrono::milliseconds estimated_wait() const;

  const HashingPoolConfig config_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  // A moving average of recent hashes; none measured yet at first.
  std::optional<std::chrono::microseconds> typical_hash_;
  std::vector<std::thread> workers_;
};

}  // namespace vantiro::service
