#pragma once
// Connections to the X server and its monitors (XRandR).
#include "x11/x11_headers.hpp"  // first: see there

#include <memory>
#include <string>
#include <vector>

#include "platform.hpp"

namespace vantiro::recorder::linux_platform {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Opens a connection to the display named by DISPLAY. Xlib's fatal error handlers are
// replaced once per process so that a lost or refused request never ends the process;
// `connection_lost` (when given) is set when the connection breaks.
Result<DisplayPtr> open_display(bool* connection_lost = nullptr);

// The X error code of the last failed request on this thread (0 when none since reset).
int last_x_error();
void reset_x_error();

// The monitors of the screen in the server's order, which lists the primary one first
// (XRandR); the whole screen as one monitor when the server has no XRandR.
Result<std::vector<DisplayInfo>> list_monitors();
// The same on a connection already open (the calling thread's).
std::vector<DisplayInfo> list_monitors(Display* display);

}  // namespace vantiro::recorder::linux_platform
