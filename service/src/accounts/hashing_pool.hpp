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
  // A hash that has to wait is refused too when its wait and its own run, estimated from
  // the recent hashes, would take longer: a slow or busy machine refuses sooner, before
  // its clients give up.
  std::chrono::milliseconds max_wait{1500};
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
    Admitted admitted(*this);
    return result.get();
  }

  // Jobs waiting for a worker (not those running).
  std::size_t waiting() const;
  // Hashes running and waiting at most: the callers this pool can hold blocked at once.
  std::size_t capacity() const;

 private:
  // A job counts from its admission until its caller has the result, not only until a
  // worker is done with it: a caller that comes straight back (the next request of the
  // same client) never finds its own last job still counted ahead of it.
  class Admitted {
   public:
    explicit Admitted(HashingPool& pool) : pool_(pool) {}
    ~Admitted() { pool_.finished(); }
    Admitted(const Admitted&) = delete;
    Admitted& operator=(const Admitted&) = delete;

   private:
    HashingPool& pool_;
  };

  // Queues `job` (counted as admitted), or answers the failure that refuses it.
  std::optional<Failure> submit(std::function<void()> job);
  void finished();
  void work();
  // Under mutex_, once a hash was measured: how long a job queued now would take, its
  // wait for a worker and its own run; nothing when a worker is free for it.
  std::optional<std::chrono::milliseconds> estimated_time() const;

  const HashingPoolConfig config_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  std::size_t admitted_ = 0;  // queued, running, or done but not yet with their callers
  bool stopping_ = false;
  // A moving average of recent hashes; none measured yet at first.
  std::optional<std::chrono::microseconds> typical_hash_;
  std::vector<std::thread> workers_;
};

}  // namespace vantiro::service
