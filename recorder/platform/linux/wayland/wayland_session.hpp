#pragma once
// Which screen source this session needs: a Wayland desktop shows the X server (if any)
// only the windows of X programs, so there the screen comes from its ScreenCast portal.

namespace vantiro::recorder::linux_platform {

// A Wayland session: WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland.
bool is_wayland_session();

}  // namespace vantiro::recorder::linux_platform
