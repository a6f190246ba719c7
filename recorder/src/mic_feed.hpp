#pragma once
// The microphone feed: the system's input device, converted to 48000 Hz stereo float,
// stamped with the host time of its capture and appended to the writer's microphone input.
#include <cstdint>
#include <memory>
#include <optional>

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
// `output_rate_hz`: truncated, and never less than one tap buffer (1024 frames). The feed
// gives the converter more when the converter says it may hand out more (what it held
// back from earlier buffers), so that nothing piles up inside it.
std::uint32_t output_capacity(std::uint32_t input_frames, double input_rate_hz,
                              double output_rate_hz);

// The values one tap handler works with.
struct MicTap {
  std::weak_ptr<const MicTarget> target;
  std::shared_ptr<AudioConverter> converter;  // may be null: then nothing is written
  AudioFormat target_format;
  AudioFormat input_format;
  // Host time at which the last converted input ended; what the converter still holds
  // back at the end belongs right before it. Written on the engine's thread, read by
  // flush() once the engine has stopped.
  struct Progress {
    std::optional<MediaTime> input_end;
  };
  std::shared_ptr<Progress> progress = std::make_shared<Progress>();

  // Engine thread: converts one captured buffer and appends it stamped with the time its
  // sound was captured, or loses it.
  void handle(const AudioBuffer& captured, MediaTime first_frame_time) const;
  // Control thread, after the engine stopped: appends what the converter held back.
  void flush() const;

 private:
  // The writer's microphone input when the recording takes microphone sound now.
  WriterInput* open_input(const MicTarget& recording) const;
};

class MicFeed {
 public:
  // Control thread. Starts the engine with a tap that feeds `target`; fails with the
  // engine's error.
  Status start(Platform& platform, std::weak_ptr<const MicTarget> target);
  // Control thread. Stops the engine, removes the tap and appends the converter's tail;
  // never fails.
  void stop();

 private:
  std::unique_ptr<AudioEngine> engine_;  // present while the feed runs
  std::optional<MicTap> tap_;            // the tap's values, for the tail at the end
};

}  // namespace vantiro::recorder
