#include "accounts/hashing_pool.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vantiro::service {
namespace {

// A hash keeps a core busy for a good part of a second, any other request for about a
// millisecond. Hashing below the server's threads, a worker gives up its core to a
// request the moment one needs it, instead of sharing it in turns.
constexpr int kHashingNicenessStep = 10;

// What a hash is taken to cost before one has been measured (for Retry-After only).
constexpr std::chrono::milliseconds kAssumedHash{500};

const char kBusyText[] = "Too many sign-ins at once. Please try again in a few seconds.";

}  // namespace

HashingPool::HashingPool(HashingPoolConfig config) : config_(config) {
  const int workers = std::max(1, config_.workers);
  workers_.reserve(static_cast<std::size_t>(workers));
  for (int i = 0; i < workers; ++i)
    workers_.emplace_back([this] { work(); });
}

HashingPool::~HashingPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (auto& worker : workers_)
    worker.join();
}

std::size_t HashingPool::waiting() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

std::size_t HashingPool::capacity() const {
  return workers_.size() + static_cast<std::size_t>(std::max(0, config_.max_waiting));
}

std::optional<std::chrono::milliseconds> HashingPool::estimated_time() const {
  const std::size_t ahead = admitted_;
  if (!typical_hash_ || ahead < workers_.size())
    return std::nullopt;
  // The jobs ahead leave the workers in turn; then this one runs.
  const long turns = static_cast<long>(ahead + 1 - workers_.size());
  return std::chrono::ceil<std::chrono::milliseconds>(
      *typical_hash_ * turns / static_cast<long>(workers_.size()) + *typical_hash_);
}

std::optional<Failure> HashingPool::submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    const bool full = admitted_ >= capacity();
    // Without a measured hash there is nothing to estimate from: the count decides.
    const auto time = estimated_time();
    const bool too_slow = time && *time > config_.max_wait;
    if (full || too_slow) {
      // Once what is ahead now has run, the queue has room again.
      const auto drained = std::chrono::ceil<std::chrono::seconds>(
          typical_hash_.value_or(kAssumedHash) * static_cast<long>(admitted_) /
          static_cast<long>(workers_.size()));
      return Failure{503, kBusyText, std::max<int>(1, static_cast<int>(drained.count()))};
    }
    queue_.push_back(std::move(job));
    ++admitted_;
  }
  changed_.notify_one();
  return std::nullopt;
}

void HashingPool::finished() {
  std::lock_guard lock(mutex_);
  --admitted_;
}

void HashingPool::work() {
  // On Linux a thread's own id names that thread alone; the step is relative to how the
  // service itself was started. Should it fail, hashes only share the cores more evenly.
  const auto self = static_cast<id_t>(::gettid());
  errno = 0;
  const int niceness = ::getpriority(PRIO_PROCESS, self);
  if (errno == 0)
    (void)::setpriority(PRIO_PROCESS, self, niceness + kHashingNicenessStep);
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
    if (queue_.empty())
      return;
    auto job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    const auto began = std::chrono::steady_clock::now();
    job();
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - began);
    lock.lock();
    typical_hash_ = typical_hash_ ? (*typical_hash_ * 3 + took) / 4 : took;
  }
}

}  // namespace vantiro::service
