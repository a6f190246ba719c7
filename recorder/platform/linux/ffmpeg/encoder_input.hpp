#pragma once
// A writer's track input: takes sample buffers without waiting into a short queue, and
// hands them to its track's encoder on a thread of its own. A full queue makes the input
// "not ready", and the caller drops the buffer: the inputs are real-time, nothing upstream
// ever waits for them.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ffmpeg/track_encoder.hpp"
#include "ffmpeg/writer_state.hpp"
#include "platform.hpp"

namespace vantiro::recorder::linux_platform {

class EncoderInput final : public WriterInput {
 public:
  // Holds at most `capacity` buffers; `state` tells the session's start and whether the
  // writer still writes.
  EncoderInput(std::unique_ptr<TrackEncoder> encoder, const WriterState& state,
               std::size_t capacity);
  // Ends the thread without draining.
  ~EncoderInput() override;

  bool ready_for_more_media_data() const override;
  void append(const SampleBuffer& buffer) override;
  void mark_as_finished() override;

  // Control thread: starts encoding on a thread of that name (at most 15 characters);
  // after mark_as_finished(), join() returns once everything taken is encoded and the
  // encoder is drained.
  void start(const std::string& thread_name);
  void join();
  // Any thread: the encoder's deadline may have changed (the movie's session started).
  void reconsider();

 private:
  struct Item {
    SampleBuffer buffer;
    MediaTime offset = 0;  // presentation time minus the session's start
  };
  void run(std::stop_token stop);

  const std::unique_ptr<TrackEncoder> encoder_;  // the input's thread
  const WriterState& state_;
  const std::size_t capacity_;

  mutable std::mutex mutex_;  // guards queue_, finished_ and reconsider_
  std::condition_variable_any wake_;
  std::deque<Item> queue_;
  bool finished_ = false;
  bool reconsider_ = false;
  std::jthread thread_;
};

}  // namespace vantiro::recorder::linux_platform
