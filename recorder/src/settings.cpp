/*
 * Turns the fixed constants and one display-dependent height into the values that the capture
 * stream and the writer are given.
 */
#include "settings.hpp"

namespace vantiro::recorder {

int scaled_height(int display_width, int display_height) {
  if (display_width <= 0)
    return 0;
  // Computed in double, so a large height cannot overflow int: 982 * 1280 / 1512 = 831.3, cut to
  // 831.
  return static_cast<int>(static_cast<double>(display_height) * kVideoWidth / display_width);
}

StreamConfiguration make_stream_configuration(int scaled_h) {
  StreamConfiguration config;
  config.width = kVideoWidth;
  config.height = scaled_h;
  // Nanoseconds between frames: one second / 15, about 66.7 ms.
  config.minimum_frame_interval = kNanosPerSecond / kMaxFramesPerSecond;
  config.queue_depth = kFrameQueueDepth;
  config.shows_cursor = true;
  config.captures_audio = true;
  config.sample_rate_hz = kSampleRateHz;
  config.channel_count = kChannels;
  return config;
}

VideoSettings make_video_settings(int scaled_h) {
  return VideoSettings{kVideoWidth, scaled_h, kVideoBitRate, kMaxKeyFrameInterval};
}

AudioSettings make_audio_settings() {
  return AudioSettings{kSampleRateHz, kChannels, kAudioBitRate};
}

}  // namespace vantiro::recorder
