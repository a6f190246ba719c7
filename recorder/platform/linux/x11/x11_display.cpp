/*
 * Opens X connections whose errors are recorded instead of ending the process, and lists the
 * monitors. open_display() installs the process-wide handlers before it connects. From then on a
 * failed request leaves its code in a per-thread variable, and a broken connection sets the flag
 * its opener passed in.
 */
#include "x11/x11_display.hpp"

#include <cstdlib>
#include <mutex>

namespace vantiro::recorder::linux_platform {

namespace {

// Errors of requests without a reply arrive late, so a caller resets this, sends, calls XSync and
// then reads it.
thread_local int t_last_error = 0;

int record_error(Display*, XErrorEvent* event) {
  t_last_error = event->error_code;
  return 0;
}

// Xlib calls this when the connection breaks; returning (instead of exiting) leaves the
// connection dead, and every later call on it fails at once.
void on_connection_lost(Display*, void* flag) {
  if (flag != nullptr)
    *static_cast<bool*>(flag) = true;
}

// Once this returns, Xlib goes on to the exit handler set for that display, on_connection_lost().
int quiet_io_error(Display*) {
  return 0;
}

void install_error_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Has to come before the process's other Xlib calls, hence first in this block.
    XInitThreads();
    XSetErrorHandler(record_error);
    XSetIOErrorHandler(quiet_io_error);
  });
}

}  // namespace

int last_x_error() {
  return t_last_error;
}
void reset_x_error() {
  t_last_error = 0;
}

Result<DisplayPtr> open_display(bool* connection_lost) {
  install_error_handlers();
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0')
    return make_error("cannot open X display: DISPLAY is not set");
  DisplayPtr display(XOpenDisplay(name));
  if (!display)
    return make_error(std::string("cannot open X display \"") + name + "\"");
  // Set per connection, so each has its own flag, which must live as long as the connection does.
  XSetIOErrorExitHandler(display.get(), on_connection_lost, connection_lost);
  return display;
}

Result<std::vector<DisplayInfo>> list_monitors() {
  auto display = open_display();
  if (!display)
    return Error{display.error()};
  return list_monitors(display->get());
}

std::vector<DisplayInfo> list_monitors(Display* dpy) {
  const Window root = XDefaultRootWindow(dpy);
  std::vector<DisplayInfo> monitors;

  int event_base = 0;
  int error_base = 0;
  if (XRRQueryExtension(dpy, &event_base, &error_base)) {
    int count = 0;
    XRRMonitorInfo* infos = XRRGetMonitors(dpy, root, True, &count);
    for (int i = 0; i < count; ++i) {
      const XRRMonitorInfo& info = infos[i];
      // A monitor without a name gets an empty one, which follow_display() does not match by name.
      char* atom_name = info.name != None ? XGetAtomName(dpy, info.name) : nullptr;
      DisplayInfo monitor{atom_name != nullptr ? atom_name : "", info.x, info.y, info.width,
                          info.height};
      if (atom_name != nullptr)
        XFree(atom_name);
      monitors.push_back(monitor);
    }
    if (infos != nullptr)
      XRRFreeMonitors(infos);
  } else {
    const int screen = XDefaultScreen(dpy);
    monitors.push_back(
        DisplayInfo{"screen", 0, 0, XDisplayWidth(dpy, screen), XDisplayHeight(dpy, screen)});
  }
  return monitors;
}

}  // namespace vantiro::recorder::linux_platform
