#pragma once
// The recorder's facilities on Linux: X11 (XRandR, XShm, XFixes, XDamage) for the screen,
// or in a Wayland session the ScreenCast portal and a PipeWire stream; PulseAudio for the
// system's sound and the microphone, FFmpeg for conversion and writing.
#include <memory>
#include <string>

#include "platform.hpp"

namespace vantiro::recorder::linux_platform {

std::unique_ptr<Platform> make_platform();

// What `--choose-screen` does: in a Wayland session asks the portal (with its dialog, as
// long as the person needs) for the monitor to record and keeps the choice; an X server
// shows every screen, so there it succeeds at once. An error text otherwise.
Status choose_screen();

// What `--screen-status` tells (the answers are in vantiro/recorder_protocol.hpp):
// "not-needed" outside Wayland, "chosen" when a choice is kept, "not-chosen" when not.
std::string screen_status();

}  // namespace vantiro::recorder::linux_platform
