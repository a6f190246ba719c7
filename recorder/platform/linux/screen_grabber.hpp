#pragma once
// Grabs one monitor of the X screen with the pointer drawn in and scales it to the
// recording's picture size. Tells, cheaply, whether anything changed since the last grab:
// XDamage reports drawing on the screen, XFixes the pointer's shape (serial) and position
// (the pointer is not part of the screen's image). One thread uses one grabber.
#include "x11_headers.hpp"  // first: see there

#include <memory>

#include "media.hpp"
#include "platform.hpp"
#include "x11_display.hpp"

struct SwsContext;

namespace vantiro::recorder::linux_platform {

class ScreenGrabber {
 public:
  static Result<std::unique_ptr<ScreenGrabber>> open(const DisplayInfo& monitor, int picture_width,
                                                     int picture_height, bool shows_cursor);
  ~ScreenGrabber();
  ScreenGrabber(const ScreenGrabber&) = delete;
  ScreenGrabber& operator=(const ScreenGrabber&) = delete;

  // True when the monitor's picture or the pointer changed since the last successful
  // grab (and before the first).
  bool changed();
  // Grabs the monitor into `picture` (picture_width x picture_height, I420).
  Status grab(PixelBuffer& picture);
  bool connection_lost() const { return connection_lost_; }

 private:
  ScreenGrabber(const DisplayInfo& monitor, int picture_width, int picture_height,
                bool shows_cursor);
  Status set_up();
  void draw_cursor(XFixesCursorImage* cursor);

  DisplayInfo monitor_;
  int picture_width_;
  int picture_height_;
  bool shows_cursor_;
  bool connection_lost_ = false;  // written by Xlib on this thread
  DisplayPtr display_;
  Window root_ = 0;

  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
  bool shm_attached_ = false;

  bool has_damage_ = false;
  Damage damage_ = 0;
  XserverRegion damage_region_ = 0;
  bool has_xfixes_ = false;
  bool dirty_ = true;  // a change not yet grabbed
  int cursor_x_ = 0;
  int cursor_y_ = 0;
  unsigned long cursor_serial_ = 0;

  SwsContext* scaler_ = nullptr;
};

}  // namespace vantiro::recorder::linux_platform
