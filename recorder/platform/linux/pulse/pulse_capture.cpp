/*
 * Records from a PulseAudio source on the library's own main loop thread. connect() starts that
 * thread and waits for the context, start() opens a stream and waits for it, and from then on
 * read_blocks() stamps each block and hands it to the block handler. The callbacks run on the loop
 * thread with its lock held; control calls take the same lock before touching the stream or
 * handlers, so the two sides never overlap. State callbacks only signal the waiting thread, apart
 * from reporting a failure of a running stream.
 */
#include "pulse/pulse_capture.hpp"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include "posix/monotonic_clock.hpp"

namespace vantiro::recorder::linux_platform {

namespace {

// Holds the main loop's lock for a scope.
class MainloopLock {
 public:
  explicit MainloopLock(pa_threaded_mainloop* mainloop) : mainloop_(mainloop) {
    pa_threaded_mainloop_lock(mainloop_);
  }
  ~MainloopLock() { pa_threaded_mainloop_unlock(mainloop_); }
  MainloopLock(const MainloopLock&) = delete;
  MainloopLock& operator=(const MainloopLock&) = delete;

 private:
  pa_threaded_mainloop* mainloop_;
};

// A reader that falls behind catches up well within this; blocks that stay late for
// longer mean frames were lost.
constexpr MediaTime kClockSettle = kNanosPerSecond;
// 20 ms, in nanoseconds.
constexpr MediaTime kClockTolerance = 20 * kNanosPerSecond / 1000;
constexpr const char* kNoAnswer = "no answer within 5 s";
static_assert(PulseCapture::kAnswerSeconds == 5, "kNoAnswer names the limit");

}  // namespace

Result<std::unique_ptr<PulseCapture>> PulseCapture::connect(const std::string& client_name) {
  // Owned from the start, so each early return below releases through the destructor whatever was
  // made so far.
  std::unique_ptr<PulseCapture> capture(new PulseCapture());
  capture->mainloop_ = pa_threaded_mainloop_new();
  if (capture->mainloop_ == nullptr)
    return make_error("cannot create the sound server's main loop");
  capture->context_ =
      pa_context_new(pa_threaded_mainloop_get_api(capture->mainloop_), client_name.c_str());
  if (capture->context_ == nullptr)
    return make_error("cannot create a sound server context");
  // Set before connecting, so that no state change is missed by the wait below.
  pa_context_set_state_callback(capture->context_, &PulseCapture::on_context_state, capture.get());
  // With PA_CONTEXT_NOAUTOSPAWN a sound server that is not running is an error; none is launched.
  if (pa_context_connect(capture->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return make_error("cannot connect to the sound server: " + capture->context_error());
  if (pa_threaded_mainloop_start(capture->mainloop_) < 0)
    return make_error("cannot start the sound server's main loop");

  // Declared after `capture`, so an early return unlocks before the destructor runs. The
  // destructor joins the loop thread, which would hang if this thread still held the lock.
  MainloopLock lock(capture->mainloop_);
  pa_context* context = capture->context_;
  const bool answered = capture->wait_for_answer([context] {
    const pa_context_state_t state = pa_context_get_state(context);
    // A failed or terminated context ends the wait too; the check of PA_CONTEXT_READY below tells
    // it from success.
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
  });
  if (!answered)
    return make_error(std::string("cannot connect to the sound server: ") + kNoAnswer);
  if (pa_context_get_state(context) != PA_CONTEXT_READY)
    return make_error("cannot connect to the sound server: " + capture->context_error());
  return capture;
}

// The order matters: the stream goes first, under the lock, then the thread is stopped without it,
// and only then are the context and the loop it runs on released. Each step allows for a connect()
// that gave up partway.
PulseCapture::~PulseCapture() {
  stop();
  if (mainloop_ != nullptr)
    pa_threaded_mainloop_stop(mainloop_);
  if (context_ != nullptr) {
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  if (mainloop_ != nullptr)
    pa_threaded_mainloop_free(mainloop_);
}

std::string PulseCapture::context_error() const {
  return pa_strerror(pa_context_errno(context_));
}

// Call with the main loop's lock held: waiting releases it, so that callbacks can run, and takes
// it back before returning. Gives false if the answer has not come when the alarm rings.
bool PulseCapture::wait_for_answer(const std::function<bool()>& done) {
  struct Alarm {
    pa_threaded_mainloop* mainloop = nullptr;
    bool rang = false;
  } alarm{mainloop_};
  pa_time_event* timer = pa_context_rttime_new(
      context_, pa_rtclock_now() + static_cast<pa_usec_t>(kAnswerSeconds) * PA_USEC_PER_SEC,
      [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
        auto* ringing = static_cast<Alarm*>(data);
        ringing->rang = true;
        pa_threaded_mainloop_signal(ringing->mainloop, 0);
      },
      &alarm);
  // Any signal wakes the wait, also for states in between such as authorizing, so the condition is
  // asked again each time.
  while (!done() && !alarm.rang)
    pa_threaded_mainloop_wait(mainloop_);
  // The timer points at the local `alarm`, so it must be freed before this returns.
  if (timer != nullptr)
    pa_threaded_mainloop_get_api(mainloop_)->time_free(timer);
  // Asked once more, so an answer that arrives together with the alarm still counts.
  return done();
}

void PulseCapture::on_context_state(pa_context*, void* self) {
  auto* capture = static_cast<PulseCapture*>(self);
  pa_threaded_mainloop_signal(capture->mainloop_, 0);
}

void PulseCapture::on_stream_state(pa_stream* stream, void* self) {
  auto* capture = static_cast<PulseCapture*>(self);
  const pa_stream_state_t state = pa_stream_get_state(stream);
  // on_failure_ is null while start() waits, so a failure then is only signalled. The flag keeps
  // it to one report per start.
  if (state == PA_STREAM_FAILED && capture->on_failure_ && !capture->failure_reported_) {
    capture->failure_reported_ = true;
    capture->on_failure_("sound server stream failed: " + capture->context_error());
  }
  pa_threaded_mainloop_signal(capture->mainloop_, 0);
}

void PulseCapture::on_readable(pa_stream*, std::size_t, void* self) {
  static_cast<PulseCapture*>(self)->read_blocks();
}

// Blocks until the stream is ready, has failed or the time limit passes. Blocks can reach on_block
// before this returns, since the loop thread runs during the wait.
Status PulseCapture::start(const std::string& source, const AudioFormat& format,
                           std::uint32_t block_frames, BlockHandler on_block,
                           FailureHandler on_failure) {
  MainloopLock lock(mainloop_);
  if (stream_ != nullptr)
    return make_error("sound capture already running");
  format_ = format;
  // A fresh clock for each start, so block times do not count on from an earlier stream.
  clock_.emplace(format.sample_rate_hz, kClockSettle, kClockTolerance);
  on_block_ = std::move(on_block);
  on_failure_ = nullptr;  // a failure while connecting is the start's own error
  failure_reported_ = false;
  pa_sample_spec spec{};
  spec.format = PA_SAMPLE_FLOAT32LE;
  spec.rate = static_cast<std::uint32_t>(format.sample_rate_hz);
  spec.channels = static_cast<std::uint8_t>(format.channels);
  if (!pa_sample_spec_valid(&spec))
    return make_error("invalid sound format");

  stream_ = pa_stream_new(context_, "capture", &spec, nullptr);
  if (stream_ == nullptr)
    return make_error("cannot create a sound stream: " + context_error());
  pa_stream_set_state_callback(stream_, &PulseCapture::on_stream_state, this);
  pa_stream_set_read_callback(stream_, &PulseCapture::on_readable, this);

  pa_buffer_attr attr{};
  // The largest value lets the server pick its own maximum buffer length.
  attr.maxlength = static_cast<std::uint32_t>(-1);
  // In bytes: 1024 frames of stereo float are 1024 * 8 = 8192, about 21 ms at 48000 Hz.
  attr.fragsize = block_frames * static_cast<std::uint32_t>(pa_frame_size(&spec));
  // Small blocks: the server sets the source's latency to the block size.
  const auto flags = PA_STREAM_ADJUST_LATENCY;
  // A null device name leaves the choice of source to the server.
  if (pa_stream_connect_record(stream_, source.empty() ? nullptr : source.c_str(), &attr, flags) <
      0)
    return make_error("cannot record from the sound server: " + context_error());
  pa_stream* stream = stream_;
  const bool answered = wait_for_answer([stream] {
    const pa_stream_state_t state = pa_stream_get_state(stream);
    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
  });
  if (!answered)
    return make_error(std::string("cannot record from the sound server: ") + kNoAnswer);
  if (pa_stream_get_state(stream_) != PA_STREAM_READY)
    return make_error("cannot record from the sound server: " + context_error());
  // The lock has been held since the wait ended, so no failure can slip in between the check above
  // and this line.
  on_failure_ = std::move(on_failure);
  return {};
}

// Does nothing without a stream, so it can be called repeatedly. It also releases the stream of a
// start() that failed after creating it.
void PulseCapture::stop() {
  if (mainloop_ == nullptr)
    return;
  MainloopLock lock(mainloop_);
  if (stream_ == nullptr)
    return;
  // Callbacks are taken off before disconnecting, so the stream's last state changes no longer
  // reach this object.
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
}

// Runs on the loop thread and takes everything readable, as one callback may stand for several
// blocks.
void PulseCapture::read_blocks() {
  const auto frame_bytes = static_cast<std::size_t>(format_.channels) * sizeof(float);
  while (stream_ != nullptr && pa_stream_readable_size(stream_) > 0) {
    const void* data = nullptr;
    std::size_t bytes = 0;
    // Zero bytes means the buffer is empty, and then there is nothing to drop. A hole has null
    // data but a size above zero, and goes on below.
    if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0)
      return;
    const auto frames = static_cast<std::uint32_t>(bytes / frame_bytes);
    // Stamped by arrival, counted on from the block before (see BlockClock). The server's
    // latency figure is not used: a null sink reports half a second for blocks that
    // arrive every 21 ms.
    const MediaTime first_frame_time = clock_->stamp(monotonic_now(), frames);
    // `data` is null for a hole in the stream: nothing to hand over, but its time passes.
    if (data != nullptr && frames > 0 && on_block_)
      on_block_(static_cast<const float*>(data), frames, first_frame_time);
    // Drops the block just peeked, holes included; without this the next peek would return the
    // same one. `data` is invalid from here on.
    pa_stream_drop(stream_);
  }
}

}  // namespace vantiro::recorder::linux_platform
