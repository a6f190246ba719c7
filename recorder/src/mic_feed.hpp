#pragma once
// The microphone feed: the system's input device, converted to 48000 Hz stereo float,
// stamped with the host clock and appended to the writer's microphone input.
#include <cstdint>
#include <memory>

#include "platform.hpp"

namespace vantiro::recorder {

// What the feed needs of the recording it feeds. Read on the engine's thread without a
// lock: the writer and the input are set before the feed starts and never change.
class MicTarget {
 public:
  virtual ~MicTarget() = default;
  virtual Writer* writer() const = 0;
  virtual WriterInput* mic_input() const = 0;
  // True once the writer's session has started; nothing is appended before that.
  virtual bool session_started() const = 0;
};

// Frames to make room for when converting `input_frames` from `input_rate_hz` to
// `output_rate_hz`: truncated, and never less than one tap buffer (1024 frames).
std::uint32_t output_capacity(std::uint32_t input_frames, double input_rate_hz,
                              double output_rate_hz);

// The values one tap handler works with; nothing else carries over between buffers.
struct MicTap {
  std::weak_ptr<const MicTarget> target;
  std::shared_ptr<AudioConverter> converter;  // may be null: then nothing is written
  AudioFormat target_format;
  AudioFormat input_format;
  Platform* platform = nullptr;  // host clock

  // Engine thread: converts one captured buffer and appends it, or loses it.
  void handle(const AudioBuffer& captured) const;
};

class MicFeed {
 public:
  // Control thread. Starts the engine with a tap that feeds `target`; fails with the
  // engine's error.
  Status start(Platform& platform, std::weak_ptr<const MicTarget> target);
  // Control thread. Stops the engine and removes the tap; never fails.
  void stop();

 private:
  std::unique_ptr<AudioEngine> engine_;  // present while the feed runs
};

}  // namespace vantiro::recorder
