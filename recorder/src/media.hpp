#pragma once
// Timed media as it travels from the capture inputs to the writer: a sample buffer holds a
// screen picture or a block of float audio, stamped on the host clock.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vantiro::recorder {

// Nanoseconds on the host clock (CLOCK_MONOTONIC on Linux). Every input stamps its buffers
// on this one clock, which is what keeps the three tracks in step.
using MediaTime = std::int64_t;
inline constexpr MediaTime kNanosPerSecond = 1'000'000'000;

// Float samples, either interleaved or one plane per channel.
struct AudioFormat {
  int sample_rate_hz = 0;
  int channels = 0;
  bool planar = false;

  friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// A block of float audio. Planar data stores channel 0's `frame_capacity` samples first,
// then channel 1's, and so on; interleaved data stores frames one after the other.
struct AudioBuffer {
  AudioFormat format;
  std::uint32_t frame_capacity = 0;
  std::uint32_t frame_length = 0;  // valid frames, at most frame_capacity
  std::vector<float> samples;      // channels * frame_capacity

  AudioBuffer() = default;
  AudioBuffer(const AudioFormat& fmt, std::uint32_t capacity)
      : format(fmt),
        frame_capacity(capacity),
        samples(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(fmt.channels)) {}

  float* plane(int channel) {
    return samples.data() + static_cast<std::size_t>(channel) * frame_capacity;
  }
  const float* plane(int channel) const {
    return samples.data() + static_cast<std::size_t>(channel) * frame_capacity;
  }
};

// A picture in I420 (8-bit Y plane at full size, U and V at half size, rounded up),
// tightly packed. Width is even; height may be odd.
struct PixelBuffer {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> data;

  PixelBuffer() = default;
  PixelBuffer(int w, int h)
      : width(w),
        height(h),
        data(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) + 2 * chroma_size(w, h)) {}

  static std::size_t chroma_size(int w, int h) {
    return static_cast<std::size_t>(w / 2) * static_cast<std::size_t>((h + 1) / 2);
  }
  std::uint8_t* y() { return data.data(); }
  std::uint8_t* u() {
    return y() + static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  }
  std::uint8_t* v() { return u() + chroma_size(width, height); }
  const std::uint8_t* y() const { return data.data(); }
  const std::uint8_t* u() const {
    return y() + static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  }
  const std::uint8_t* v() const { return u() + chroma_size(width, height); }
};

// The kind of buffer a capture stream delivers (values as the capture framework numbers them).
enum class StreamOutputType : int { kScreen = 0, kAudio = 1, kMicrophone = 2 };

// Status of a screen frame, numbered as the capture framework numbers it. Only `complete`
// frames carry a picture worth writing; the capture stream marks a tick without a new
// picture `idle`.
enum class FrameStatus : std::int64_t { kComplete = 0, kIdle = 1 };

struct SampleBuffer {
  bool data_ready = true;
  MediaTime presentation_time = 0;
  // Screen frames: the status attachment, absent when the frame carries none (such a frame
  // counts as complete). Any value other than `complete` marks a frame not to be written.
  std::optional<std::int64_t> frame_status;
  std::shared_ptr<const PixelBuffer> picture;  // screen frames with a picture
  std::shared_ptr<const AudioBuffer> audio;    // audio buffers
};

// True when a screen frame is to be written: no status, or the status `complete`.
inline bool is_complete_frame(const SampleBuffer& buffer) {
  return !buffer.frame_status ||
         *buffer.frame_status == static_cast<std::int64_t>(FrameStatus::kComplete);
}

}  // namespace vantiro::recorder
