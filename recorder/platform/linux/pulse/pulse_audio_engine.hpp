#pragma once
// The microphone on Linux: PulseAudio's default source, recorded in the format the file
// needs (48000 Hz stereo float). The server remixes and resamples whatever the device
// has (any rate, ten channels), so every source can be recorded.
#include <memory>

#include "platform.hpp"

namespace vantiro::recorder::linux_platform {

class PulseCapture;

class PulseAudioEngine final : public AudioEngine {
 public:
  PulseAudioEngine();
  ~PulseAudioEngine() override;

  Result<AudioFormat> input_format() override;
  void install_tap(std::uint32_t buffer_frames, const AudioFormat& format,
                   TapHandler handler) override;
  Status start() override;
  void stop() override;
  void remove_tap() override;

 private:
  Status connect();

  std::unique_ptr<PulseCapture> capture_;
  std::uint32_t tap_frames_ = 0;
  AudioFormat tap_format_{};
  TapHandler tap_;
};

}  // namespace vantiro::recorder::linux_platform
