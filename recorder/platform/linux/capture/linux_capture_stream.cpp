#include "capture/linux_capture_stream.hpp"

#include <pthread.h>

#include <algorithm>

#include "frame_choice.hpp"
#include "posix/monotonic_clock.hpp"
#include "pulse/pulse_capture.hpp"

namespace vantiro::recorder::linux_platform {

namespace {
// The default sink's monitor: what the system plays.
constexpr const char* kSystemSoundSource = "@DEFAULT_MONITOR@";
constexpr std::uint32_t kSoundBlockFrames = 1024;
}  // namespace

LinuxCaptureStream::LinuxCaptureStream(ScreenSourceFactory open_screen,
                                       const StreamConfiguration& config, StreamDelegate& delegate)
    : open_screen_(std::move(open_screen)),
      config_(config),
      delegate_(delegate),
      pool_(config.width, config.height, config.queue_depth) {}

LinuxCaptureStream::~LinuxCaptureStream() {
  stop();
}

Status LinuxCaptureStream::add_output(StreamOutput& output, StreamOutputType type,
                                      SerialQueue& queue) {
  Route* route = type == StreamOutputType::kScreen  ? &screen_route_
                 : type == StreamOutputType::kAudio ? &audio_route_
                                                    : nullptr;
  if (route == nullptr)
    return make_error("unsupported stream output type");
  if (route->output != nullptr)
    return make_error("stream output already added");
  *route = Route{&output, &queue};
  return {};
}

Status LinuxCaptureStream::start() {
  if (screen_route_.output != nullptr) {
    auto grabber = open_screen_();
    if (!grabber)
      return Error{grabber.error()};
    grabber_ = std::move(*grabber);
  }
  if (audio_route_.output != nullptr && config_.captures_audio) {
    // The recorder itself plays nothing, so the monitor holds no sound of its own.
    auto sound = PulseCapture::connect("vantiro-recorder system sound");
    if (!sound)
      return Error{sound.error()};
    sound_ = std::move(*sound);
    const AudioFormat format{config_.sample_rate_hz, config_.channel_count, false};
    auto started = sound_->start(
        kSystemSoundSource, format, kSoundBlockFrames,
        [this, format](const float* samples, std::uint32_t frames, MediaTime first_frame_time) {
          auto audio = std::make_shared<AudioBuffer>(format, frames);
          audio->frame_length = frames;
          std::copy_n(samples, audio->samples.size(), audio->samples.begin());
          SampleBuffer buffer;
          buffer.presentation_time = first_frame_time;
          buffer.audio = std::move(audio);
          deliver(audio_route_, StreamOutputType::kAudio, std::move(buffer));
        },
        [this](const std::string& error) { report_stopped(error); });
    if (!started)
      return started;
  }
  if (grabber_) {
    screen_thread_ = std::jthread([this](std::stop_token stop) {
      pthread_setname_np(pthread_self(), "rec-screen");
      screen_loop(stop);
    });
  }
  return {};
}

void LinuxCaptureStream::stop() {
  if (screen_thread_.joinable()) {
    screen_thread_.request_stop();
    wake_.notify_all();
    screen_thread_.join();
  }
  if (sound_)
    sound_->stop();
  // Every buffer handed to an output has been handled once its queue has drained.
  for (const Route* route : {&screen_route_, &audio_route_}) {
    if (route->queue != nullptr)
      route->queue->drain();
  }
  grabber_.reset();
  sound_.reset();
}

void LinuxCaptureStream::deliver(const Route& route, StreamOutputType type, SampleBuffer buffer) {
  StreamOutput* output = route.output;
  route.queue->post(
      [output, type, buffer = std::move(buffer)] { output->on_sample_buffer(buffer, type); });
}

void LinuxCaptureStream::report_stopped(const std::string& error) {
  if (!stop_reported_.exchange(true))
    delegate_.on_stream_stopped(error);
}

void LinuxCaptureStream::end_screen(const std::string& error) {
  // Closed here, on the thread that saw the connection break: Xlib keeps a broken
  // display locked for that thread, and closing it on another one would wait for ever.
  grabber_.reset();
  report_stopped(error);
}

void LinuxCaptureStream::screen_loop(std::stop_token stop) {
  FrameTicks ticks(monotonic_now(), config_.minimum_frame_interval);
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(wake_mutex_);
      wake_.wait_until(lock, stop, to_steady(ticks.due()), [] { return false; });
    }
    if (stop.stop_requested())
      return;

    SampleBuffer buffer;
    buffer.presentation_time = ticks.tick(monotonic_now());
    if (!grabber_->changed()) {
      if (grabber_->connection_lost()) {
        end_screen(grabber_->lost_reason());
        return;
      }
      // Nothing new on the screen: an idle frame, which tells the time but holds no picture.
      buffer.frame_status = static_cast<std::int64_t>(FrameStatus::kIdle);
      deliver(screen_route_, StreamOutputType::kScreen, std::move(buffer));
      continue;
    }
    std::shared_ptr<PixelBuffer> picture = pool_.acquire();
    if (!picture)
      continue;  // the frames in flight fill the queue: skip this one
    if (auto grabbed = grabber_->grab(*picture); !grabbed) {
      if (grabber_->connection_lost()) {
        end_screen(grabbed.error());
        return;
      }
      // The display is changing (a monitor going, a new size): the grabber follows it,
      // and the video repeats its last picture until a grab succeeds again.
      continue;
    }
    buffer.frame_status = static_cast<std::int64_t>(FrameStatus::kComplete);
    buffer.picture = std::move(picture);
    deliver(screen_route_, StreamOutputType::kScreen, std::move(buffer));
  }
}

}  // namespace vantiro::recorder::linux_platform
