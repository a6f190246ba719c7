#pragma once
// The fixed settings of every recording. None of them can be changed from outside.
#include <cstdint>
#include <string>

#include "media.hpp"

namespace vantiro::recorder {

inline constexpr int kVideoWidth = 1280;
inline constexpr int kMaxFramesPerSecond = 15;
inline constexpr int kFrameQueueDepth = 5;
inline constexpr int kSampleRateHz = 48000;
inline constexpr int kChannels = 2;
inline constexpr int kVideoBitRate = 500000;
inline constexpr int kMaxKeyFrameInterval = 30;
inline constexpr int kAudioBitRate = 96000;
inline constexpr std::uint32_t kMicTapFrames = 1024;

// Height of the picture for a display of the given size: width 1280, aspect kept,
// truncated toward zero (1440x900 -> 800, 1512x982 -> 831, 3440x1440 -> 535).
int scaled_height(int display_width, int display_height);

// H.264 in 4:2:0 needs an even height: the encoder takes the picture's top rows down to
// the even height below (831 -> 830).
inline int encoded_height(int picture_height) {
  return picture_height & ~1;
}

// What the capture stream is asked for.
struct StreamConfiguration {
  int width = 0;
  int height = 0;
  MediaTime minimum_frame_interval = 0;
  int queue_depth = 0;
  bool shows_cursor = false;
  bool captures_audio = false;
  int sample_rate_hz = 0;
  int channel_count = 0;
};

struct VideoSettings {
  int width = 0;
  int height = 0;  // the picture's height; the encoder uses encoded_height() of it
  int average_bit_rate = 0;
  int max_key_frame_interval = 0;
};

struct AudioSettings {
  int sample_rate_hz = 0;
  int channels = 0;
  int bit_rate = 0;  // AAC
};

StreamConfiguration make_stream_configuration(int scaled_h);
VideoSettings make_video_settings(int scaled_h);
AudioSettings make_audio_settings();

// 48000 Hz stereo float, one plane per channel: what the microphone is converted to.
inline AudioFormat standard_format(int sample_rate_hz, int channels) {
  return AudioFormat{sample_rate_hz, channels, true};
}

}  // namespace vantiro::recorder
