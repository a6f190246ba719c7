#pragma once
// The recording itself: one display with the pointer, the system's sound and the
// microphone, written as three tracks of one MP4 file. One Recorder serves one recording.
//
// Threads: start() and stop() run on the control thread (the command loop), never at the
// same time. Screen frames and system audio arrive on `queue_`, one at a time; the
// microphone tap runs on the audio engine's thread; a stream that stops by itself reports
// on a capture thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "command_loop.hpp"
#include "level_meter.hpp"
#include "mic_feed.hpp"
#include "platform.hpp"

namespace vantiro::recorder {

class Recorder final : public RecordingSession,
                       public StreamOutput,
                       public StreamDelegate,
                       public MicTarget,
                       public std::enable_shared_from_this<Recorder> {
  struct Passkey {};

 public:
  static std::shared_ptr<Recorder> create(Platform& platform);
  Recorder(Passkey, Platform& platform);
  ~Recorder() override;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Control thread. Prepares the writer, starts the capture and then the microphone. Any
  // failure ends the sequence with its error; what was set up stays as it is.
  Status start(const std::string& path) override;
  // Control thread. Stops the inputs, finalises the file and returns its size in bytes
  // (0 when there is none). Never fails.
  std::int64_t stop() override;
  // Any thread. The tracks' levels as of now.
  RecordingLevels levels() override;

  // Serial queue. Applies the rules by which a captured buffer reaches the file.
  void on_sample_buffer(const SampleBuffer& buffer, StreamOutputType type) override;
  // Capture thread. Writes the diagnostic line; the recording goes on waiting for stop().
  void on_stream_stopped(const std::string& error_description) override;

  // Any thread (the microphone's).
  Writer* writer() const override { return writer_.get(); }
  WriterInput* mic_input() const override { return mic_input_.get(); }
  bool session_started() const override { return session_started_.load(std::memory_order_acquire); }
  void on_mic_written(const AudioBuffer& block, MediaTime first_frame_time) const override;

 private:
  Platform& platform_;
  // Declared first so that it outlives everything that posts to it.
  SerialQueue queue_;
  std::unique_ptr<CaptureStream> stream_;
  // Set once during start(), before capture and microphone run; never changed after.
  std::unique_ptr<Writer> writer_;
  std::shared_ptr<WriterInput> video_input_;
  std::shared_ptr<WriterInput> system_audio_input_;
  std::shared_ptr<WriterInput> mic_input_;
  MicFeed mic_;
  // Measured from the blocks handed to the two audio inputs; locked inside.
  LevelMeter system_level_;
  mutable LevelMeter mic_level_;
  // Written once, on the queue, after the writer's session started.
  std::atomic<bool> session_started_{false};
};

}  // namespace vantiro::recorder
