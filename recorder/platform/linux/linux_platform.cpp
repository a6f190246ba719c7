/*
 * Puts the Linux screen, sound, conversion and writing classes behind the one Platform interface.
 * The session type is asked once per platform object: under Wayland a WaylandScreen supplies both
 * the display and the stream's source, otherwise X11 monitors are listed and a ScreenGrabber opens
 * the one asked for. Sound, conversion and writing are the same in both. The two screen-choice
 * functions at the end check the session themselves and need no platform object.
 */
#include "linux_platform.hpp"

#include <unistd.h>

#include "capture/linux_capture_stream.hpp"
#include "fd_io.hpp"
#include "ffmpeg/ffmpeg_writer.hpp"
#include "ffmpeg/swr_converter.hpp"
#include "posix/monotonic_clock.hpp"
#include "pulse/pulse_audio_engine.hpp"
#include "vantiro/recorder_protocol.hpp"
#include "wayland/wayland_screen.hpp"
#include "wayland/wayland_session.hpp"
#include "x11/screen_grabber.hpp"
#include "x11/x11_display.hpp"

namespace vantiro::recorder::linux_platform {

namespace {

class LinuxPlatform final : public Platform {
 public:
  // The media libraries' statistics and notes would bury the diagnostic lines on
  // standard error; their errors still come through.
  LinuxPlatform() { av_log_set_level(AV_LOG_ERROR); }

  // In a Wayland session the screen comes from the desktop's ScreenCast portal; the X
  // server there (if any) would only show the windows of X programs.
  Result<std::vector<DisplayInfo>> displays() override {
    if (!wayland_)
      return list_monitors();
    auto display = wayland_->open();
    if (!display)
      return Error{display.error()};
    // The portal path yields a single display, the one open() returned; the X11 path can list
    // several.
    return std::vector<DisplayInfo>{*display};
  }

  Result<std::unique_ptr<Writer>> make_writer(const std::string& absolute_path) override {
    auto writer = FfmpegWriter::create(absolute_path);
    if (!writer)
      return Error{writer.error()};
    // Moves the concrete writer's ownership into a pointer to the interface, which the Result then
    // wraps.
    return std::unique_ptr<Writer>(std::move(*writer));
  }

  std::unique_ptr<CaptureStream> make_stream(const DisplayInfo& display,
                                             const StreamConfiguration& config,
                                             StreamDelegate& delegate) override {
    if (wayland_) {
      // The factory holds `this` because the source is taken from wayland_, so the platform must
      // outlive any call of it. `config` is copied.
      ScreenSourceFactory take_stream = [this, config] { return wayland_->take_source(config); };
      return std::make_unique<LinuxCaptureStream>(std::move(take_stream), config, delegate);
    }
    // Nothing is opened here: the grabber is made when the factory is called, and its error comes
    // out there. Display and configuration are copied, since the references may be gone by then.
    ScreenSourceFactory open_screen = [display, config]() -> Result<std::unique_ptr<ScreenSource>> {
      auto grabber = ScreenGrabber::open(display, config.width, config.height, config.shows_cursor);
      if (!grabber)
        return Error{grabber.error()};
      return std::unique_ptr<ScreenSource>(std::move(*grabber));
    };
    return std::make_unique<LinuxCaptureStream>(std::move(open_screen), config, delegate);
  }

  std::unique_ptr<AudioEngine> make_audio_engine() override {
    return std::make_unique<PulseAudioEngine>();
  }

  std::unique_ptr<AudioConverter> make_converter(const AudioFormat& from,
                                                 const AudioFormat& to) override {
    return SwrConverter::create(from, to);
  }

  MediaTime host_time() override { return monotonic_now(); }

  // One write per line, so lines from different threads do not mix.
  void write_diagnostic(std::string_view line) override {
    FdReplyOutput(STDERR_FILENO).write_reply(line);
  }

 private:
  // Null means X11; displays() and make_stream() both branch on it, so the two always agree on
  // where the screen comes from.
  std::unique_ptr<WaylandScreen> wayland_ =
      is_wayland_session() ? std::make_unique<WaylandScreen>() : nullptr;
};

}  // namespace

std::unique_ptr<Platform> make_platform() {
  return std::make_unique<LinuxPlatform>();
}

Status choose_screen() {
  if (!is_wayland_session())
    return {};
  return choose_wayland_screen();
}

std::string screen_status() {
  if (!is_wayland_session())
    return std::string(recorder_protocol::kScreenNotNeeded);
  return std::string(wayland_screen_chosen() ? recorder_protocol::kScreenChosen
                                             : recorder_protocol::kScreenNotChosen);
}

}  // namespace vantiro::recorder::linux_platform
