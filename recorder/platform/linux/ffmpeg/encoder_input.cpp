/*
 * Puts a bounded queue and a worker thread between the caller's sample buffers and a track's
 * encoder. append() queues a buffer with its session offset, or drops it when the queue is full;
 * run() takes buffers out one at a time and also serves the encoder's deadline. The mutex is
 * released while encoding, so callers do not wait for the encoder. A finish mark lets the queue
 * run empty and drains the encoder, while destruction stops the thread without either.
 */
#include "ffmpeg/encoder_input.hpp"

#include <pthread.h>

#include "posix/monotonic_clock.hpp"

namespace vantiro::recorder::linux_platform {

EncoderInput::EncoderInput(std::unique_ptr<TrackEncoder> encoder, const WriterState& state,
                           std::size_t capacity)
    : encoder_(std::move(encoder)), state_(state), capacity_(capacity) {}

EncoderInput::~EncoderInput() {
  if (!thread_.joinable())
    return;
  thread_.request_stop();
  wake_.notify_all();
  thread_.join();
}

bool EncoderInput::ready_for_more_media_data() const {
  std::lock_guard lock(mutex_);
  return !finished_ && queue_.size() < capacity_;
}

void EncoderInput::append(const SampleBuffer& buffer) {
  // Uses the session start as it stands now, so the session must start before the first append. A
  // buffer stamped 5.2 s in a session begun at 5.0 s gets 0.2 s.
  const MediaTime offset = buffer.presentation_time - state_.session_start();
  {
    std::lock_guard lock(mutex_);
    if (finished_ || queue_.size() >= capacity_)
      return;
    queue_.push_back(Item{buffer, offset});
  }
  wake_.notify_one();
}

void EncoderInput::mark_as_finished() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  wake_.notify_one();
}

void EncoderInput::reconsider() {
  {
    std::lock_guard lock(mutex_);
    reconsider_ = true;
  }
  wake_.notify_one();
}

void EncoderInput::start(const std::string& thread_name) {
  // Linux limits a thread name to 15 characters and a terminator; a longer one would be refused
  // and not set.
  thread_ = std::jthread([this, name = thread_name.substr(0, 15)](std::stop_token stop) {
    pthread_setname_np(pthread_self(), name.c_str());
    run(stop);
  });
}

void EncoderInput::join() {
  if (thread_.joinable())
    thread_.join();
}

void EncoderInput::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (true) {
    const auto has_work = [this] { return !queue_.empty() || finished_ || reconsider_; };
    // Asked again on each round, since encoding can move the deadline.
    const std::optional<MediaTime> due = encoder_->deadline();
    if (due) {
      wake_.wait_until(lock, stop, to_steady(*due), has_work);
    } else {
      wake_.wait(lock, stop, has_work);
    }
    if (stop.stop_requested())
      return;
    reconsider_ = false;
    // Queued buffers come before the finish mark, so nothing taken is lost, and before the
    // deadline, so its work does not overtake a waiting buffer.
    if (!queue_.empty()) {
      Item item = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      // After a failure, buffers are still removed but not encoded, so the finish mark is reached
      // and join() can return.
      if (state_.status() == WriterStatus::kWriting)
        encoder_->encode(item.buffer, item.offset);
      lock.lock();
    } else if (finished_) {
      break;
    } else if (due && monotonic_now() >= *due) {
      lock.unlock();
      if (state_.status() == WriterStatus::kWriting)
        encoder_->on_deadline();
      lock.lock();
    }
  }
  lock.unlock();
  if (state_.status() == WriterStatus::kWriting)
    encoder_->drain();
}

}  // namespace vantiro::recorder::linux_platform
