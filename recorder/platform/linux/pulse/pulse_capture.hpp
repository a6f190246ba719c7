#pragma once
// One PulseAudio recording stream with its own threaded main loop: the thread of one
// capture input. Blocks of float samples are handed over on that thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "block_clock.hpp"
#include "platform.hpp"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace vantiro::recorder::linux_platform {

class PulseCapture {
 public:
  // How long the sound server gets to answer each step (connecting, starting a stream):
  // a server that hangs must not keep "start" from answering within the desktop's 15 s.
  static constexpr int kAnswerSeconds = 5;

  // Interleaved float frames and the host time of the first frame's capture; blocks
  // that follow each other in the stream get times that follow each other.
  using BlockHandler =
      std::function<void(const float* samples, std::uint32_t frames, MediaTime first_frame_time)>;
  using FailureHandler = std::function<void(const std::string& error)>;

  // Connects to the sound server (PULSE_SERVER or the user's default); fails when it does
  // not answer within kAnswerSeconds.
  static Result<std::unique_ptr<PulseCapture>> connect(const std::string& client_name);
  ~PulseCapture();
  PulseCapture(const PulseCapture&) = delete;
  PulseCapture& operator=(const PulseCapture&) = delete;

  // Records `source` (empty: the default source) in `format` (interleaved float) in
  // blocks of about `block_frames`; the server converts from the source's own format.
  // The handlers run on the stream's thread until stop().
  Status start(const std::string& source, const AudioFormat& format, std::uint32_t block_frames,
               BlockHandler on_block, FailureHandler on_failure);
  // Returns once no handler runs or will run.
  void stop();

 private:
  PulseCapture() = default;
  std::string context_error() const;
  // With the main loop's lock held: waits until `done()` or until kAnswerSeconds have
  // passed; returns done().
  bool wait_for_answer(const std::function<bool()>& done);
  static void on_context_state(pa_context* context, void* self);
  static void on_stream_state(pa_stream* stream, void* self);
  static void on_readable(pa_stream* stream, std::size_t bytes, void* self);
  void read_blocks();

  pa_threaded_mainloop* mainloop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;  // guarded by the main loop's lock
  AudioFormat format_{};
  std::optional<BlockClock> clock_;  // the stream's thread, once started
  BlockHandler on_block_;
  FailureHandler on_failure_;
  bool failure_reported_ = false;
};

}  // namespace vantiro::recorder::linux_platform
