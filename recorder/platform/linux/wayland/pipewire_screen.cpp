#include "wayland/pipewire_screen.hpp"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/utils/result.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>

#include "frame_choice.hpp"
#include "screen/screen_conversion.hpp"
#include "settings.hpp"

namespace vantiro::recorder::linux_platform {

namespace {

constexpr auto kFormatWait = std::chrono::seconds(5);

// The formats the stream asks for (see connect()), by their bytes' order in memory.
std::optional<ScreenPixels> to_screen_pixels(spa_video_format format) {
  switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
      return ScreenPixels::kBGRx;
    case SPA_VIDEO_FORMAT_BGRA:
      return ScreenPixels::kBGRA;
    case SPA_VIDEO_FORMAT_RGBx:
      return ScreenPixels::kRGBx;
    case SPA_VIDEO_FORMAT_RGBA:
      return ScreenPixels::kRGBA;
    default:
      return std::nullopt;
  }
}

void init_pipewire_once() {
  static std::once_flag once;
  std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// Holds the loop's lock for a scope. The loop thread holds it while it runs the stream's
// callbacks, so whoever holds it may use the stream and everything the callbacks touch.
class LoopLock {
 public:
  explicit LoopLock(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
  ~LoopLock() { pw_thread_loop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pw_thread_loop* loop_;
};

// Whether a buffer the desktop sent holds a picture at all (the desktop may send empty
// or damaged ones). Reads the buffer's header only, never its pixels.
bool holds_picture(const pw_buffer* buffer) {
  if (buffer == nullptr || buffer->buffer == nullptr || buffer->buffer->n_datas == 0)
    return false;
  const spa_data& plane = buffer->buffer->datas[0];
  return plane.data != nullptr && plane.chunk != nullptr && plane.chunk->size != 0 &&
         (plane.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) == 0;
}

}  // namespace

// The stream and what its callbacks keep. The callbacks run on PipeWire's loop thread with
// the loop's lock held; the screen and control threads take that lock (LoopLock) for
// everything marked "loop lock".
struct PipeWireScreen::Stream {
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_stream* stream = nullptr;
  spa_hook core_listener{};
  spa_hook stream_listener{};
  std::atomic<bool> lost{false};

  // Loop lock: everything below.
  bool has_format = false;
  spa_video_info_raw format{};
  int picture_width = 0;
  int picture_height = 0;
  // The newest frame, not read yet and kept out of the stream's queue until the screen
  // thread reads it or a newer one replaces it.
  NewestFrame<pw_buffer*> newest;
  ScreenConverter converter;

  ~Stream() {
    if (loop != nullptr) {
      pw_thread_loop_lock(loop);
      if (stream != nullptr)
        pw_stream_destroy(stream);
      if (core != nullptr)
        pw_core_disconnect(core);
      pw_thread_loop_unlock(loop);
      pw_thread_loop_stop(loop);
      if (context != nullptr)
        pw_context_destroy(context);
      pw_thread_loop_destroy(loop);
    }
  }

  // Loop lock.
  void use_picture_size(int width, int height) {
    picture_width = width;
    picture_height = height;
  }

  static void on_core_error(void* data, std::uint32_t id, int, int, const char*) {
    auto* self = static_cast<Stream*>(data);
    if (id == PW_ID_CORE) {
      self->lost = true;
      pw_thread_loop_signal(self->loop, false);
    }
  }

  static void on_state_changed(void* data, pw_stream_state, pw_stream_state state, const char*) {
    auto* self = static_cast<Stream*>(data);
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
      self->lost = true;
      pw_thread_loop_signal(self->loop, false);
    }
  }

  static void on_param_changed(void* data, std::uint32_t id, const spa_pod* param) {
    auto* self = static_cast<Stream*>(data);
    if (param == nullptr || id != SPA_PARAM_Format)
      return;
    std::uint32_t media_type = 0;
    std::uint32_t media_subtype = 0;
    if (spa_format_parse(param, &media_type, &media_subtype) < 0 ||
        media_type != SPA_MEDIA_TYPE_video || media_subtype != SPA_MEDIA_SUBTYPE_raw)
      return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0 || info.size.width == 0 ||
        info.size.height == 0)
      return;
    self->format = info;
    // A frame held from the old format is not read in the new one.
    if (const std::optional<pw_buffer*> held = self->newest.take())
      pw_stream_queue_buffer(self->stream, *held);
    // The picture's size is fixed by the first format, as on X: a screen that changes
    // size later is fitted into it.
    if (self->picture_width == 0)
      self->use_picture_size(kVideoWidth, scaled_height(static_cast<int>(info.size.width),
                                                        static_cast<int>(info.size.height)));
    // Shared memory only: frames are read by the processor, never imported to a GPU. The
    // newest frame stays with us until the screen thread reads it, so the desktop gets
    // a few buffers more than the two it usually draws into, when it offers them.
    std::uint8_t buffer[256];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 1, 16), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
    pw_stream_update_params(self->stream, params, 1);
    self->has_format = true;
    pw_thread_loop_signal(self->loop, false);
  }

  // The desktop sends a frame whenever the screen changes, up to its own refresh rate;
  // the recording keeps at most 15 a second. Nothing is read here: the newest frame
  // waits for the screen thread, and the one it replaces goes straight back unread.
  static void on_process(void* data) {
    auto* self = static_cast<Stream*>(data);
    while (pw_buffer* next = pw_stream_dequeue_buffer(self->stream)) {
      if (!holds_picture(next)) {
        pw_stream_queue_buffer(self->stream, next);
        continue;
      }
      if (const std::optional<pw_buffer*> replaced = self->newest.offer(next))
        pw_stream_queue_buffer(self->stream, *replaced);
    }
  }

  // A buffer the stream takes away (a new format, the end of the stream) waits no more.
  static void on_remove_buffer(void* data, pw_buffer* buffer) {
    static_cast<Stream*>(data)->newest.forget(buffer);
  }

  // PipeWire's loop and its thread, which runs the callbacks below.
  Status start_loop() {
    loop = pw_thread_loop_new("rec-pipewire", nullptr);
    if (loop == nullptr)
      return make_error("cannot start PipeWire: " + errno_text(errno));
    context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
    if (context == nullptr)
      return make_error("cannot start PipeWire: " + errno_text(errno));
    if (pw_thread_loop_start(loop) < 0)
      return make_error("cannot start PipeWire's thread");
    return {};
  }

  // Loop lock. The connection to the portal's PipeWire remote.
  Status connect_core(UniqueFd fd) {
    static const pw_core_events events = [] {
      pw_core_events table{};
      table.version = PW_VERSION_CORE_EVENTS;
      table.error = &Stream::on_core_error;
      return table;
    }();
    // The core owns the descriptor from here on, also when connecting fails.
    core = pw_context_connect_fd(context, fd.release(), nullptr, 0);
    if (core == nullptr)
      return make_error("cannot connect to the screen sharing stream: " + errno_text(errno));
// PipeWire's interface macros cast the C way.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
    pw_core_add_listener(core, &core_listener, &events, this);
#pragma GCC diagnostic pop
    return {};
  }

  // Loop lock. The capture stream, its callbacks bound to this.
  Status make_stream() {
    static const pw_stream_events events = [] {
      pw_stream_events table{};
      table.version = PW_VERSION_STREAM_EVENTS;
      table.state_changed = &Stream::on_state_changed;
      table.param_changed = &Stream::on_param_changed;
      table.process = &Stream::on_process;
      table.remove_buffer = &Stream::on_remove_buffer;
      return table;
    }();
    stream = pw_stream_new(core, "vantiro-recorder screen",
                           pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                             "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (stream == nullptr)
      return make_error("cannot make the screen sharing stream: " + errno_text(errno));
    pw_stream_add_listener(stream, &stream_listener, &events, this);
    return {};
  }

  // Loop lock. Connects the stream to the node `node_id`, asking for any size and at most
  // 15 frames a second, which is all the recording takes.
  Status connect_stream(std::uint32_t node_id) {
    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_rectangle size_default{1920, 1080};
    spa_rectangle size_min{1, 1};
    spa_rectangle size_max{16384, 16384};
    spa_fraction rate_default{0, 1};
    spa_fraction rate_min{0, 1};
    spa_fraction rate_max{1000, 1};
    spa_fraction max_rate_default{kMaxFramesPerSecond, 1};
    spa_fraction max_rate_min{1, 1};
    spa_fraction max_rate_max{kMaxFramesPerSecond, 1};
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size_default, &size_min, &size_max),
        SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&rate_default, &rate_min, &rate_max),
        SPA_FORMAT_VIDEO_maxFramerate,
        SPA_POD_CHOICE_RANGE_Fraction(&max_rate_default, &max_rate_min, &max_rate_max)));
    const int connected = pw_stream_connect(
        stream, PW_DIRECTION_INPUT, node_id,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
        params, 1);
    if (connected < 0)
      return make_error(std::string("cannot connect to the screen sharing stream: ") +
                        spa_strerror(connected));
    return {};
  }

  // Loop lock. Waits (at most kFormatWait) until the stream's format, and so the screen's
  // size, is known; false when it is not, or the stream is gone.
  bool wait_for_format() {
    const auto deadline = std::chrono::steady_clock::now() + kFormatWait;
    while (!has_format && !lost && std::chrono::steady_clock::now() < deadline)
      pw_thread_loop_timed_wait(loop, 1);
    return has_format && !lost;
  }

  // Loop lock. Scales one frame into `picture` (the recording's size, I420).
  Status convert(const spa_buffer& buffer, PixelBuffer& picture) {
    const spa_data& plane = buffer.datas[0];
    const int width = static_cast<int>(format.size.width);
    const int height = static_cast<int>(format.size.height);
    const std::optional<ScreenPixels> pixels = to_screen_pixels(format.format);
    if (!pixels || width <= 0 || height <= 0 || picture_width <= 0 ||
        picture.width != picture_width || picture.height != picture_height)
      return make_error("no screen picture yet");
    const int stride = plane.chunk->stride > 0 ? plane.chunk->stride : width * 4;
    if (stride < width * 4 ||
        static_cast<std::uint64_t>(plane.chunk->offset) +
                static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height) >
            plane.maxsize)
      return make_error("the screen picture does not fit its buffer");
    const auto* source = static_cast<const std::uint8_t*>(plane.data) + plane.chunk->offset;
    return converter.convert(ScreenImage{source, stride, width, height, *pixels}, picture);
  }
};

Result<std::unique_ptr<PipeWireScreen>> PipeWireScreen::connect(UniqueFd fd,
                                                                std::uint32_t node_id) {
  init_pipewire_once();
  auto stream = std::make_unique<Stream>();
  if (auto started = stream->start_loop(); !started)
    return Error{started.error()};
  {
    // The loop's thread runs the callbacks as soon as there is something to call back:
    // everything up to the stream's first format is done under its lock.
    LoopLock lock(stream->loop);
    if (auto connected = stream->connect_core(std::move(fd)); !connected)
      return Error{connected.error()};
    if (auto made = stream->make_stream(); !made)
      return Error{made.error()};
    if (auto connected = stream->connect_stream(node_id); !connected)
      return Error{connected.error()};
    if (!stream->wait_for_format())
      return make_error("the screen sharing stream gave no picture");
  }
  return std::unique_ptr<PipeWireScreen>(new PipeWireScreen(std::move(stream)));
}

PipeWireScreen::PipeWireScreen(std::unique_ptr<Stream> stream) : stream_(std::move(stream)) {}

PipeWireScreen::~PipeWireScreen() = default;

int PipeWireScreen::screen_width() const {
  LoopLock lock(stream_->loop);
  return static_cast<int>(stream_->format.size.width);
}

int PipeWireScreen::screen_height() const {
  LoopLock lock(stream_->loop);
  return static_cast<int>(stream_->format.size.height);
}

void PipeWireScreen::set_picture_size(int width, int height) {
  LoopLock lock(stream_->loop);
  stream_->use_picture_size(width, height);
}

bool PipeWireScreen::changed() {
  LoopLock lock(stream_->loop);
  return stream_->newest.waiting();
}

Status PipeWireScreen::grab(PixelBuffer& picture) {
  // Under the loop's lock the stream cannot take the buffer away while it is read.
  LoopLock lock(stream_->loop);
  const std::optional<pw_buffer*> frame = stream_->newest.take();
  if (!frame)
    return make_error("no screen picture yet");
  Status converted = stream_->convert(*(*frame)->buffer, picture);
  pw_stream_queue_buffer(stream_->stream, *frame);
  return converted;
}

bool PipeWireScreen::connection_lost() const {
  return stream_->lost;
}

}  // namespace vantiro::recorder::linux_platform
