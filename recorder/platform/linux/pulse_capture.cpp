/*
 * Records float samples from a PulseAudio source and hands them over in blocks with the host time
 * of each block's first frame. connect() sets up the main loop, its thread and the server context,
 * start() opens one stream there, and stop() closes it so that another can be started. Callbacks
 * run on the loop's thread with its lock held: they signal the calls waiting for a state change
 * and pass readable data through read_blocks() to the block handler. The lock guards the stream
 * and the handlers.
 */
#include "pulse_capture.hpp"

#include <pulse/pulseaudio.h>

#include "monotonic_clock.hpp"

namespace vantiro::recorder::linux_platform {

namespace {

// Holds the main loop's lock for a scope.
class MainloopLock {
 public:
  // Not for the loop's own thread: callbacks run there with the lock held, and PulseAudio forbids
  // taking it there. A block or failure handler must therefore not call start() or stop().
  explicit MainloopLock(pa_threaded_mainloop* mainloop) : mainloop_(mainloop) {
    pa_threaded_mainloop_lock(mainloop_);
  }
  ~MainloopLock() { pa_threaded_mainloop_unlock(mainloop_); }
  MainloopLock(const MainloopLock&) = delete;
  MainloopLock& operator=(const MainloopLock&) = delete;

 private:
  pa_threaded_mainloop* mainloop_;
};

struct SourceQuery {
  pa_threaded_mainloop* mainloop = nullptr;
  bool done = false;
  bool found = false;
  pa_sample_spec spec{};
};

// A source arrives with eol 0, then a last call has eol set and no info; a failed query gets only
// that last call, so done is set while found stays false. The spec is copied because info is valid
// only during the call.
void on_source_info(pa_context*, const pa_source_info* info, int eol, void* data) {
  auto* query = static_cast<SourceQuery*>(data);
  if (eol == 0 && info != nullptr) {
    query->found = true;
    query->spec = info->sample_spec;
  } else {
    query->done = true;
    pa_threaded_mainloop_signal(query->mainloop, 0);
  }
}

}  // namespace

Result<std::unique_ptr<PulseCapture>> PulseCapture::connect(const std::string& client_name) {
  std::unique_ptr<PulseCapture> capture(new PulseCapture());
  capture->mainloop_ = pa_threaded_mainloop_new();
  if (capture->mainloop_ == nullptr)
    return make_error("cannot create the sound server's main loop");
  capture->context_ =
      pa_context_new(pa_threaded_mainloop_get_api(capture->mainloop_), client_name.c_str());
  if (capture->context_ == nullptr)
    return make_error("cannot create a sound server context");
  pa_context_set_state_callback(capture->context_, &PulseCapture::on_context_state, capture.get());
  if (pa_context_connect(capture->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return make_error("cannot connect to the sound server: " + capture->context_error());
  if (pa_threaded_mainloop_start(capture->mainloop_) < 0)
    return make_error("cannot start the sound server's main loop");

  // Declared after capture, so an error return releases the lock before the destructor runs, which
  // must not hold it when stopping the loop's thread.
  MainloopLock lock(capture->mainloop_);
  while (true) {
    const pa_context_state_t state = pa_context_get_state(capture->context_);
    if (state == PA_CONTEXT_READY)
      break;
    if (!PA_CONTEXT_IS_GOOD(state))
      return make_error("cannot connect to the sound server: " + capture->context_error());
    // Gives up the lock while waiting and holds it again on return. Any signal ends the wait, so
    // the state is read anew.
    pa_threaded_mainloop_wait(capture->mainloop_);
  }
  return capture;
}

// The thread is stopped without the lock held, and after that the context can be released without
// it. The loop is freed last because disconnecting the context can still call on_context_state(),
// which signals it. The null checks cover a connect() that failed halfway.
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

void PulseCapture::on_context_state(pa_context*, void* self) {
  auto* capture = static_cast<PulseCapture*>(self);
  pa_threaded_mainloop_signal(capture->mainloop_, 0);
}

void PulseCapture::on_stream_state(pa_stream* stream, void* self) {
  auto* capture = static_cast<PulseCapture*>(self);
  const pa_stream_state_t state = pa_stream_get_state(stream);
  if (state == PA_STREAM_FAILED && capture->on_failure_ && !capture->failure_reported_) {
    capture->failure_reported_ = true;
    capture->on_failure_("sound server stream failed: " + capture->context_error());
  }
  pa_threaded_mainloop_signal(capture->mainloop_, 0);
}

void PulseCapture::on_readable(pa_stream*, std::size_t, void* self) {
  static_cast<PulseCapture*>(self)->read_blocks();
}

Result<AudioFormat> PulseCapture::source_format(const std::string& source) {
  SourceQuery query;
  query.mainloop = mainloop_;
  MainloopLock lock(mainloop_);
  pa_operation* operation =
      pa_context_get_source_info_by_name(context_, source.c_str(), on_source_info, &query);
  if (operation == nullptr)
    return make_error("cannot query the sound input: " + context_error());
  // The query lives in this stack frame, so the wait must last as long as the operation can still
  // call back. An operation cancelled by a lost connection stops running without setting done.
  while (!query.done && pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
    pa_threaded_mainloop_wait(mainloop_);
  pa_operation_unref(operation);
  if (!query.found)
    return make_error("no sound input device: " + context_error());
  return AudioFormat{static_cast<int>(query.spec.rate), query.spec.channels, false};
}

Status PulseCapture::start(const std::string& source, const AudioFormat& format,
                           std::uint32_t block_frames, BlockHandler on_block,
                           FailureHandler on_failure) {
  MainloopLock lock(mainloop_);
  if (stream_ != nullptr)
    return make_error("sound capture already running");
  format_ = format;
  // Set before the stream exists: the wait below lets the loop's thread run, so blocks can arrive
  // before start() returns.
  on_block_ = std::move(on_block);
  on_failure_ = nullptr;  // a failure while connecting is the start's own error
  failure_reported_ = false;
  pa_sample_spec spec{};
  spec.format = PA_SAMPLE_FLOAT32LE;
  spec.rate = static_cast<std::uint32_t>(format.sample_rate_hz);
  spec.channels = static_cast<std::uint8_t>(format.channels);
  // Also keeps out a zero rate or channel count, by which read_blocks() divides.
  if (!pa_sample_spec_valid(&spec))
    return make_error("invalid sound format");

  stream_ = pa_stream_new(context_, "capture", &spec, nullptr);
  if (stream_ == nullptr)
    return make_error("cannot create a sound stream: " + context_error());
  pa_stream_set_state_callback(stream_, &PulseCapture::on_stream_state, this);
  pa_stream_set_read_callback(stream_, &PulseCapture::on_readable, this);

  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  // In bytes: 1024 stereo frames of 4-byte floats make 1024 * 8 = 8192.
  attr.fragsize = block_frames * static_cast<std::uint32_t>(pa_frame_size(&spec));
  // Small blocks: the server sets the source's latency to the block size.
  const auto flags = PA_STREAM_ADJUST_LATENCY;
  if (pa_stream_connect_record(stream_, source.empty() ? nullptr : source.c_str(), &attr, flags) <
      0)
    return make_error("cannot record from the sound server: " + context_error());
  while (true) {
    const pa_stream_state_t state = pa_stream_get_state(stream_);
    if (state == PA_STREAM_READY) {
      on_failure_ = std::move(on_failure);
      return {};
    }
    if (!PA_STREAM_IS_GOOD(state))
      return make_error("cannot record from the sound server: " + context_error());
    pa_threaded_mainloop_wait(mainloop_);
  }
}

void PulseCapture::stop() {
  if (mainloop_ == nullptr)
    return;
  MainloopLock lock(mainloop_);
  if (stream_ == nullptr)
    return;
  // Holding the lock means that no handler is running; with the callbacks removed first, the
  // disconnect is not reported to them either.
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
}

void PulseCapture::read_blocks() {
  const auto frame_bytes = static_cast<std::size_t>(format_.channels) * sizeof(float);
  while (stream_ != nullptr && pa_stream_readable_size(stream_) > 0) {
    const void* data = nullptr;
    std::size_t bytes = 0;
    // No bytes means an empty buffer, with nothing to drop. A hole has a size but no data and must
    // be dropped below, or the loop would meet it again.
    if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0)
      return;
    // `data` is null for a hole in the stream: nothing to hand over, the clock places
    // the next block.
    if (data != nullptr) {
      // In stereo, 8192 bytes give 1024 frames; at 48000 Hz the first of them is stamped about
      // 21.3 ms before now.
      const auto frames = static_cast<std::uint32_t>(bytes / frame_bytes);
      // Stamped by arrival: the block ends now. The server's latency figure is not used:
      // a null sink reports half a second for blocks that arrive every 21 ms.
      const MediaTime first_frame_time = monotonic_now() - static_cast<MediaTime>(frames) *
                                                               kNanosPerSecond /
                                                               format_.sample_rate_hz;
      if (frames > 0 && on_block_)
        on_block_(static_cast<const float*>(data), frames, first_frame_time);
    }
    // The samples belong to the stream and are gone after this call, so a handler that needs them
    // longer has to copy them.
    pa_stream_drop(stream_);
  }
}

}  // namespace vantiro::recorder::linux_platform
