#pragma once
// The capture stream on Linux: a screen thread asking its screen source (one X monitor, or
// a Wayland desktop's PipeWire stream) for a picture at most 15 times a second, and the
// system's sound (the default sink's monitor) from PulseAudio. Both hand their buffers to
// the registered outputs through the outputs' serial queue.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "capture/frame_pool.hpp"
#include "platform.hpp"
#include "screen/screen_source.hpp"

namespace vantiro::recorder::linux_platform {

class PulseCapture;

class LinuxCaptureStream final : public CaptureStream {
 public:
  // `open_screen` is called by start() when a screen output was added.
  LinuxCaptureStream(ScreenSourceFactory open_screen, const StreamConfiguration& config,
                     StreamDelegate& delegate);
  ~LinuxCaptureStream() override;

  Status add_output(StreamOutput& output, StreamOutputType type, SerialQueue& queue) override;
  Status start() override;
  void stop() override;

 private:
  struct Route {
    StreamOutput* output = nullptr;
    SerialQueue* queue = nullptr;
  };

  void screen_loop(std::stop_token stop);
  // Screen thread. The X connection broke: closes the grabber and reports the error.
  void end_screen(const std::string& error);
  void deliver(const Route& route, StreamOutputType type, SampleBuffer buffer);
  // Capture threads. Tells the delegate once, the first time a source breaks.
  void report_stopped(const std::string& error);

  ScreenSourceFactory open_screen_;
  StreamConfiguration config_;
  StreamDelegate& delegate_;
  Route screen_route_;
  Route audio_route_;
  FramePool pool_;
  std::atomic<bool> stop_reported_{false};

  // Made on the control thread by start(); from then on used, and after a broken
  // connection closed, by the screen thread alone until stop() has joined it.
  std::unique_ptr<ScreenSource> grabber_;
  std::unique_ptr<PulseCapture> sound_;
  std::mutex wake_mutex_;  // with wake_: lets stop() cut the screen thread's wait short
  std::condition_variable_any wake_;
  std::jthread screen_thread_;
};

}  // namespace vantiro::recorder::linux_platform
