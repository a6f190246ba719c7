/*
 * Feeds microphone blocks from one PulseCapture to an installed tap. The server connection is made
 * on first need, by input_format() or start(), and kept across stop(). install_tap() must come
 * before start(), which hands its format and block size to the capture.
 */
#include "pulse/pulse_audio_engine.hpp"

#include <algorithm>

#include "pulse/pulse_capture.hpp"

namespace vantiro::recorder::linux_platform {

namespace {
// The default source: empty, so that the sound server's choice (and PULSE_SOURCE) holds.
constexpr const char* kDefaultSource = "";
}  // namespace

PulseAudioEngine::PulseAudioEngine() = default;
PulseAudioEngine::~PulseAudioEngine() = default;

Status PulseAudioEngine::connect() {
  // Already connected: calling again is harmless and costs nothing.
  if (capture_)
    return {};
  auto capture = PulseCapture::connect("vantiro-recorder microphone");
  if (!capture)
    return Error{capture.error()};
  capture_ = std::move(*capture);
  return {};
}

Result<AudioFormat> PulseAudioEngine::input_format() {
  if (auto connected = connect(); !connected)
    return Error{connected.error()};
  return AudioFormat{kSampleRateHz, kChannels, false};
}

void PulseAudioEngine::install_tap(std::uint32_t buffer_frames, const AudioFormat& format,
                                   TapHandler handler) {
  tap_frames_ = buffer_frames;
  tap_format_ = format;
  tap_ = std::move(handler);
}

Status PulseAudioEngine::start() {
  if (auto connected = connect(); !connected)
    return connected;
  // The handler keeps its own copy of the format, so a later install_tap() cannot change how
  // running blocks are read.
  const AudioFormat format = tap_format_;
  return capture_->start(
      kDefaultSource, format, tap_frames_,
      [this, format](const float* samples, std::uint32_t frames, MediaTime first_frame_time) {
        AudioBuffer buffer(format, frames);
        buffer.frame_length = frames;
        // The samples belong to the stream only until the handler returns, so the tap gets a copy.
        std::copy_n(samples, buffer.samples.size(), buffer.samples.begin());
        if (tap_)
          tap_(buffer, first_frame_time);
      },
      // A microphone that goes away leaves its track short; the recording goes on.
      [](const std::string&) {});
}

void PulseAudioEngine::stop() {
  if (capture_)
    capture_->stop();
}

// Call stop() first: the handler reads tap_ on the main loop's thread, and stop() returns with no
// handler running.
void PulseAudioEngine::remove_tap() {
  tap_ = nullptr;
}

}  // namespace vantiro::recorder::linux_platform
