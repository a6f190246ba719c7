#pragma once
// What the writer and its track inputs share: the writer's status, its first error and
// the time the movie's session started. Any thread.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "media.hpp"
#include "platform.hpp"

namespace vantiro::recorder::linux_platform {

class WriterState {
 public:
  WriterStatus status() const { return status_.load(std::memory_order_acquire); }
  void set_status(WriterStatus status) { status_.store(status, std::memory_order_release); }
  // Marks the writer failed, keeping the first error.
  void fail(const std::string& error);
  std::optional<std::string> error() const;

  // Set once before the first buffer is appended.
  void set_session_start(MediaTime time) {
    session_start_.store(time, std::memory_order_relaxed);
    session_started_.store(true, std::memory_order_release);
  }
  bool session_started() const { return session_started_.load(std::memory_order_acquire); }
  MediaTime session_start() const { return session_start_.load(std::memory_order_acquire); }

 private:
  std::atomic<WriterStatus> status_{WriterStatus::kUnknown};
  std::atomic<MediaTime> session_start_{0};
  std::atomic<bool> session_started_{false};
  mutable std::mutex error_mutex_;  // guards error_
  std::optional<std::string> error_;
};

}  // namespace vantiro::recorder::linux_platform
