#pragma once
// How many deck generations run at once, uploads and cloud jobs together: one per core,
// since each keeps a core busy for seconds to minutes. Any thread.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>

namespace vantiro::service {

class GenerationSlots {
 public:
  explicit GenerationSlots(int count) : free_(std::max(1, count)) {}
  GenerationSlots(const GenerationSlots&) = delete;
  GenerationSlots& operator=(const GenerationSlots&) = delete;

  // A slot held for the life of this object.
  class Held {
   public:
    explicit Held(GenerationSlots& slots) : slots_(&slots) {}
    Held(Held&& other) noexcept : slots_(other.slots_) { other.slots_ = nullptr; }
    Held& operator=(Held&&) = delete;
    Held(const Held&) = delete;
    ~Held() {
      if (slots_ != nullptr)
        slots_->release();
    }

   private:
    GenerationSlots* slots_;
  };

  // A free slot now, or nothing: for work that can use a second core when one is idle but
  // must not wait for it.
  std::optional<Held> try_acquire() {
    std::lock_guard lock(mutex_);
    if (free_ == 0)
      return std::nullopt;
    --free_;
    return std::optional<Held>(std::in_place, *this);
  }

  // Waits for a free slot; nothing when `stop` is requested first.
  std::optional<Held> acquire(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait(lock, stop, [this] { return free_ > 0; }))
      return std::nullopt;
    --free_;
    return std::optional<Held>(std::in_place, *this);
  }

 private:
  void release() {
    {
      std::lock_guard lock(mutex_);
      ++free_;
    }
    changed_.notify_one();
  }

  std::mutex mutex_;
  std::condition_variable_any changed_;
  int free_;
};

}  // namespace vantiro::service
