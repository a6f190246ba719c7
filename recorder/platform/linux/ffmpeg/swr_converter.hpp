#pragma once
// Audio conversion with libswresample: any float layout, rate and channel count to another.
#include <memory>

#include "ffmpeg/ffmpeg_compat.hpp"
#include "platform.hpp"

namespace vantiro::recorder::linux_platform {

class SwrConverter final : public AudioConverter {
 public:
  // Null when libswresample cannot convert between the two formats.
  static std::unique_ptr<SwrConverter> create(const AudioFormat& from, const AudioFormat& to);
  std::uint32_t max_output_frames(std::uint32_t input_frames) const override;
  Status convert(const AudioBuffer& input, AudioBuffer& output) override;
  Status flush(AudioBuffer& output) override;

 private:
  SwrConverter(const AudioFormat& from, const AudioFormat& to, ffmpeg::SwrPtr context)
      : from_(from), to_(to), context_(std::move(context)) {}

  AudioFormat from_;
  AudioFormat to_;
  ffmpeg::SwrPtr context_;
};

}  // namespace vantiro::recorder::linux_platform
