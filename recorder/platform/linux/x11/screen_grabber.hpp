#pragma once
// Grabs one monitor of the X screen with the pointer drawn in and scales it to the
// recording's picture size. Tells, cheaply, whether anything changed since the last grab:
// XDamage reports drawing on the screen, XFixes the pointer's shape (serial) and position
// (the pointer is not part of the screen's image). Follows the display: when the screen
// changes size or the monitor goes away (XRandR tells, or a grab fails), it grabs the
// monitor of the same name, or the first one, fitted into the same picture size. One
// thread uses one grabber, and the grabber's connection is closed on that thread too
// after it was lost (see ~ScreenGrabber).
#include "x11/x11_headers.hpp"  // first: see there

#include <cstdint>
#include <memory>
#include <vector>

#include "media.hpp"
#include "platform.hpp"
#include "screen/screen_conversion.hpp"
#include "screen/screen_source.hpp"
#include "x11/x11_display.hpp"

namespace vantiro::recorder::linux_platform {

class ScreenGrabber final : public ScreenSource {
 public:
  static Result<std::unique_ptr<ScreenGrabber>> open(const DisplayInfo& monitor, int picture_width,
                                                     int picture_height, bool shows_cursor);
  ~ScreenGrabber() override;
  ScreenGrabber(const ScreenGrabber&) = delete;
  ScreenGrabber& operator=(const ScreenGrabber&) = delete;

  // True when the monitor's picture or the pointer changed since the last successful
  // grab (and before the first), or the monitor changed its size or place.
  bool changed() override;
  // Grabs the monitor into `picture` (picture_width x picture_height, I420). A grab that
  // fails reads the monitors again and tries once more.
  Status grab(PixelBuffer& picture) override;
  bool connection_lost() const override { return connection_lost_; }
  std::string lost_reason() const override { return "connection to the X server lost"; }
  // The monitor being grabbed now.
  const DisplayInfo& monitor() const { return monitor_; }

 private:
  ScreenGrabber(const DisplayInfo& monitor, int picture_width, int picture_height,
                bool shows_cursor);
  Status set_up();
  // Makes the image (and the room for its scaled copy) for `monitor`.
  Status configure(const DisplayInfo& monitor);
  void release_image();
  // Reads the monitors again; reconfigures when the one we record changed. False when
  // nothing usable is there.
  bool follow_display();
  Status grab_once(PixelBuffer& picture);
  void draw_cursor(XFixesCursorImage* cursor);

  DisplayInfo monitor_;
  int picture_width_;
  int picture_height_;
  bool shows_cursor_;
  bool connection_lost_ = false;  // written by Xlib on this thread
  DisplayPtr display_;
  Window root_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 0;

  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
  bool shm_attached_ = false;
  bool has_shm_ = false;

  bool has_randr_ = false;
  int randr_event_base_ = 0;
  bool layout_changed_ = false;  // XRandR reported a change not yet followed
  bool has_damage_ = false;
  Damage damage_ = 0;
  XserverRegion damage_region_ = 0;
  bool has_xfixes_ = false;
  bool dirty_ = true;  // a change not yet grabbed
  int cursor_x_ = 0;
  int cursor_y_ = 0;
  unsigned long cursor_serial_ = 0;

  ScreenConverter converter_;
};

}  // namespace vantiro::recorder::linux_platform
