#pragma once
// The screen of a Wayland session: the ScreenCast portal restores the screen the user
// chose ahead (its restore token kept in the user's state folder) and hands out a
// PipeWire stream of it. A start never shows a dialog: without a kept choice, or when
// the portal would ask again, it fails with kScreenNotChosen, and the user chooses with
// `vantiro-recorder --choose-screen` (the desktop's "Choose screen" step).
#include <chrono>
#include <memory>

#include "platform.hpp"
#include "settings.hpp"
#include "wayland/pipewire_screen.hpp"
#include "wayland/screencast_portal.hpp"

namespace vantiro::recorder::linux_platform {

// How long a start lets the portal restore a choice before it counts as one the portal
// would ask for again; well inside the 15 s the desktop waits for "OK".
inline constexpr std::chrono::milliseconds kRestoreWithin{5000};

class WaylandScreen {
 public:
  // Opens the portal session and the stream, and keeps the portal's new token for the
  // next start. The one display it gives has the monitor's size.
  Result<DisplayInfo> open();
  // The stream for the capture, set to the recording's picture size; once.
  Result<std::unique_ptr<ScreenSource>> take_source(const StreamConfiguration& config);

 private:
  // The session lives as long as the recording: closing it ends the sharing.
  std::unique_ptr<ScreenCastSession> session_;
  std::unique_ptr<PipeWireScreen> screen_;
  DisplayInfo display_;
};

// Asks the portal (with its dialog, as long as the person needs) for the monitor to
// record and keeps the token. An error text otherwise.
Status choose_wayland_screen();

// Whether a chosen screen's token is kept for the next start.
bool wayland_screen_chosen();

}  // namespace vantiro::recorder::linux_platform
