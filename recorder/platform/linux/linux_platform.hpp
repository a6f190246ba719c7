#pragma once
// The recorder's facilities on Linux: X11 (XRandR, XShm, XFixes, XDamage) for the screen,
// or in a Wayland session the ScreenCast portal and a PipeWire stream; PulseAudio for the
// system's sound and the microphone, FFmpeg for conversion and writing.
#include <memory>

#include "platform.hpp"

namespace vantiro::recorder::linux_platform {

std::unique_ptr<Platform> make_platform();

}  // namespace vantiro::recorder::linux_platform
