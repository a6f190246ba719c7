/*
 * Copies one monitor's part of the X root window into an XImage, draws the pointer over it and
 * converts the result into the caller's picture. open() runs set_up(), which connects, looks for
 * the extensions and lets configure() make the image. After that changed() and grab() work through
 * dirty_: the first raises it, a successful grab lowers it. Both can call follow_display(), which
 * configures again when the monitor moved or its image is gone. Xlib sets connection_lost_ from
 * inside its calls, so it is tested again after them.
 */
#include "x11/screen_grabber.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

namespace vantiro::recorder::linux_platform {

namespace {

// The name is left out, since the image and the grab's coordinates depend on place and size alone.
bool same_place(const DisplayInfo& a, const DisplayInfo& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

Result<std::unique_ptr<ScreenGrabber>> ScreenGrabber::open(const DisplayInfo& monitor,
                                                           int picture_width, int picture_height,
                                                           bool shows_cursor) {
  std::unique_ptr<ScreenGrabber> grabber(
      new ScreenGrabber(monitor, picture_width, picture_height, shows_cursor));
  // When this fails, the destructor runs on a half-built grabber, so it has to cope with a null
  // display and with ids that are still 0.
  if (auto ready = grabber->set_up(); !ready)
    return Error{ready.error()};
  return grabber;
}

ScreenGrabber::ScreenGrabber(const DisplayInfo& monitor, int picture_width, int picture_height,
                             bool shows_cursor)
    : monitor_(monitor),
      picture_width_(picture_width),
      picture_height_(picture_height),
      shows_cursor_(shows_cursor) {}

Status ScreenGrabber::set_up() {
  // Checked before configure() casts the monitor's size to unsigned; follow_display() makes the
  // same test for a monitor it switches to.
  if (monitor_.width <= 0 || monitor_.height <= 0 || picture_width_ <= 0 || picture_height_ <= 0)
    return make_error("invalid capture size");
  // Xlib keeps this address and writes to it when the connection breaks, so the grabber must not
  // move in memory while the display is open.
  auto display = open_display(&connection_lost_);
  if (!display)
    return Error{display.error()};
  display_ = std::move(*display);
  Display* dpy = display_.get();
  root_ = XDefaultRootWindow(dpy);
  const int screen = XDefaultScreen(dpy);
  visual_ = XDefaultVisual(dpy, screen);
  depth_ = XDefaultDepth(dpy, screen);
  has_shm_ = XShmQueryExtension(dpy);

  int event_base = 0;
  int error_base = 0;
  // This event base is kept because changed() recognises XRandR events by it; the bases of the
  // other extensions are not needed.
  if (XRRQueryExtension(dpy, &randr_event_base_, &error_base)) {
    has_randr_ = true;
    XRRSelectInput(dpy, root_,
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  }
  if (XDamageQueryExtension(dpy, &event_base, &error_base)) {
    has_damage_ = true;
    // NonEmpty sends an event when the damage goes from empty to not empty, instead of one for
    // each drawing, so the queue stays short between polls.
    damage_ = XDamageCreate(dpy, root_, XDamageReportNonEmpty);
    damage_region_ = XFixesCreateRegion(dpy, nullptr, 0);
  }
  has_xfixes_ = XFixesQueryExtension(dpy, &event_base, &error_base);
  return configure(monitor_);
}

Status ScreenGrabber::configure(const DisplayInfo& monitor) {
  // The old image goes before monitor_ changes. If no new one can be made, image_ stays null,
  // which grab_once() reports and follow_display() takes as a reason to configure again.
  release_image();
  monitor_ = monitor;
  Display* dpy = display_.get();
  const auto width = static_cast<unsigned>(monitor_.width);
  const auto height = static_cast<unsigned>(monitor_.height);

  // Shared memory saves the copy through the socket; a server that cannot attach our
  // segment (another machine, no MIT-SHM) gets plain XGetImage instead.
  if (has_shm_) {
    // This makes only the description of the image. Its bytes_per_line gives the segment's size:
    // 1920 x 1080 at 32 bits is 7680 * 1080 = 8294400 bytes.
    image_ = XShmCreateImage(dpy, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &shm_,
                             width, height);
    if (image_ != nullptr) {
      shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * height,
                          IPC_CREAT | 0600);
      if (shm_.shmid >= 0) {
        shm_.shmaddr = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        image_->data = shm_.shmaddr;
        shm_.readOnly = False;
        reset_x_error();
        if (shm_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(dpy, &shm_)) {
          // XShmAttach only queues the request, and a refusal comes back later as an X error. The
          // sync brings it in before last_x_error() is read, and also lets the server attach
          // before the segment is marked for removal.
          XSync(dpy, False);
          shm_attached_ = last_x_error() == 0;
        }
        // Removed now, freed when both sides detach: a killed process leaks no segment.
        shmctl(shm_.shmid, IPC_RMID, nullptr);
      }
      if (!shm_attached_) {
        if (shm_.shmaddr != nullptr && shm_.shmaddr != reinterpret_cast<char*>(-1))
          shmdt(shm_.shmaddr);
        shm_ = {};
        image_->data = nullptr;
        XDestroyImage(image_);
        image_ = nullptr;
      }
    }
  }
  if (image_ == nullptr) {
    image_ = XGetImage(dpy, root_, monitor_.x, monitor_.y, width, height, AllPlanes, ZPixmap);
    if (image_ == nullptr)
      return make_error("cannot read the screen image");
  }
  // Both ways of making the image pass this test. These masks with the low byte first put blue at
  // byte 0, green at 1 and red at 2, which draw_cursor() and the converter rely on.
  if (image_->bits_per_pixel != 32 || image_->red_mask != 0xff0000 ||
      image_->green_mask != 0xff00 || image_->blue_mask != 0xff || image_->byte_order != LSBFirst)
    return make_error("unsupported screen pixel format (depth " + std::to_string(depth_) + ")");
  dirty_ = true;
  return {};
}

void ScreenGrabber::release_image() {
  if (image_ == nullptr)
    return;
  if (shm_attached_) {
    // Only the server's side needs a live connection; our own mapping is released either way.
    if (!connection_lost_)
      XShmDetach(display_.get(), &shm_);
    shmdt(shm_.shmaddr);
    image_->data = nullptr;
    shm_attached_ = false;
    shm_ = {};
  }
  XDestroyImage(image_);
  image_ = nullptr;
}

ScreenGrabber::~ScreenGrabber() {
  release_image();
  Display* dpy = display_.get();
  if (dpy != nullptr && !connection_lost_) {
    if (damage_region_ != 0)
      XFixesDestroyRegion(dpy, damage_region_);
    if (damage_ != 0)
      XDamageDestroy(dpy, damage_);
  }
  // display_ closes the connection. After the connection broke, Xlib keeps the display
  // locked for the thread that saw it break, and XCloseDisplay on any other thread waits
  // for ever: the capture stream therefore lets go of a broken grabber on its own thread.
}

bool ScreenGrabber::follow_display() {
  layout_changed_ = false;
  const std::vector<DisplayInfo> monitors = list_monitors(display_.get());
  if (connection_lost_ || monitors.empty())
    return false;
  // The same monitor when it is still there, else the first (the primary).
  auto found = std::find_if(monitors.begin(), monitors.end(), [this](const DisplayInfo& m) {
    return !monitor_.name.empty() && m.name == monitor_.name;
  });
  const DisplayInfo& next = found != monitors.end() ? *found : monitors.front();
  if (next.width <= 0 || next.height <= 0)
    return false;
  // An unchanged monitor also counts as followed, so grab() still gets its second try after a
  // passing failure.
  if (same_place(next, monitor_) && image_ != nullptr)
    return true;
  return static_cast<bool>(configure(next));
}

bool ScreenGrabber::changed() {
  Display* dpy = display_.get();
  if (connection_lost_)
    return false;
  // Damage notifications only wake the queue; the region below says where.
  while (XPending(dpy) > 0) {
    XEvent event;
    XNextEvent(dpy, &event);
    // XRandR event types are offsets from the base: with a base of 89, a screen change is 89 and
    // RRNotify is 90.
    if (has_randr_ && (event.type == randr_event_base_ + RRScreenChangeNotify ||
                       event.type == randr_event_base_ + RRNotify)) {
      XRRUpdateConfiguration(&event);
      layout_changed_ = true;
    }
  }
  if (connection_lost_)
    return false;
  // Done before the damage test, so that the rectangles are held against the monitor's new place.
  if (layout_changed_)
    follow_display();
  if (!has_damage_) {
    dirty_ = true;
  } else {
    // Moves the collected damage into our region and empties it on the server, which lets the next
    // event come. Drawing after this point counts for the next call.
    XDamageSubtract(dpy, damage_, None, damage_region_);
    int count = 0;
    XRectangle* rects = XFixesFetchRegion(dpy, damage_region_, &count);
    for (int i = 0; i < count && !dirty_; ++i) {
      const XRectangle& r = rects[i];
      // Edges that merely touch do not count. For a monitor at x = 1920, a rectangle at 1900 that
      // is 20 wide ends at 1920 and misses it; one 21 wide hits.
      dirty_ = r.x < monitor_.x + monitor_.width && r.x + r.width > monitor_.x &&
               r.y < monitor_.y + monitor_.height && r.y + r.height > monitor_.y;
    }
    if (rects != nullptr)
      XFree(rects);
  }
  if (shows_cursor_ && has_xfixes_) {
    if (XFixesCursorImage* cursor = XFixesGetCursorImage(dpy)) {
      // Compared with the pointer last drawn by grab_once(), not with the one seen at the last
      // poll.
      if (cursor->x != cursor_x_ || cursor->y != cursor_y_ ||
          cursor->cursor_serial != cursor_serial_)
        dirty_ = true;
      XFree(cursor);
    }
  }
  return dirty_;
}

Status ScreenGrabber::grab(PixelBuffer& picture) {
  Status grabbed = grab_once(picture);
  if (grabbed || connection_lost_)
    return grabbed;
  // The monitor may have changed under us (smaller screen, unplugged): follow it.
  if (!follow_display())
    return grabbed;
  return grab_once(picture);
}

Status ScreenGrabber::grab_once(PixelBuffer& picture) {
  Display* dpy = display_.get();
  if (connection_lost_)
    return make_error("connection to the X server lost");
  if (image_ == nullptr)
    return make_error("cannot read the screen image");
  // Clears older errors, so that the number in the message below belongs to this grab.
  reset_x_error();
  bool grabbed = false;
  if (shm_attached_) {
    grabbed = XShmGetImage(dpy, root_, image_, monitor_.x, monitor_.y, AllPlanes);
  } else {
    grabbed =
        XGetSubImage(dpy, root_, monitor_.x, monitor_.y, static_cast<unsigned>(monitor_.width),
                     static_cast<unsigned>(monitor_.height), AllPlanes, ZPixmap, image_, 0,
                     0) != nullptr;
  }
  if (connection_lost_)
    return make_error("connection to the X server lost");
  if (!grabbed)
    return make_error("cannot read the screen image (X error " + std::to_string(last_x_error()) +
                      ")");

  if (shows_cursor_ && has_xfixes_) {
    if (XFixesCursorImage* cursor = XFixesGetCursorImage(dpy)) {
      // The pointer is painted into image_ itself; the next grab overwrites the whole image, so
      // nothing has to be erased.
      draw_cursor(cursor);
      cursor_x_ = cursor->x;
      cursor_y_ = cursor->y;
      cursor_serial_ = cursor->cursor_serial;
      XFree(cursor);
    }
  }

  // The screen's 32-bit pixels are B, G, R, X in memory (checked in configure()).
  Status converted = converter_.convert(
      ScreenImage{reinterpret_cast<const std::uint8_t*>(image_->data), image_->bytes_per_line,
                  monitor_.width, monitor_.height, ScreenPixels::kBGRx},
      picture);
  if (!converted)
    return converted;
  // Reached only after a successful conversion; an earlier failure leaves the change pending, and
  // changed() goes on returning true.
  dirty_ = false;
  return {};
}

void ScreenGrabber::draw_cursor(XFixesCursorImage* cursor) {
  // The cursor's pixels are premultiplied ARGB, one per unsigned long.
  const int left = cursor->x - cursor->xhot - monitor_.x;
  const int top = cursor->y - cursor->yhot - monitor_.y;
  // Clips the cursor to the monitor. With cursor x 5, hotspot 10 and the monitor at 0, left is -5
  // and x0 is 0, so src[x - left] starts at the cursor's column 5.
  const int x0 = std::max(left, 0);
  const int y0 = std::max(top, 0);
  const int x1 = std::min(left + cursor->width, monitor_.width);
  const int y1 = std::min(top + cursor->height, monitor_.height);
  for (int y = y0; y < y1; ++y) {
    auto* row = reinterpret_cast<std::uint8_t*>(image_->data) +
                static_cast<std::ptrdiff_t>(y) * image_->bytes_per_line;
    const unsigned long* src =
        cursor->pixels + static_cast<std::ptrdiff_t>(y - top) * cursor->width;
    for (int x = x0; x < x1; ++x) {
      const unsigned long argb = src[x - left];
      const unsigned alpha = (argb >> 24) & 0xff;
      if (alpha == 0)
        continue;
      std::uint8_t* px = row + static_cast<std::ptrdiff_t>(x) * 4;  // B, G, R, X
      for (int c = 0; c < 3; ++c) {
        const unsigned value = (argb >> (8 * c)) & 0xff;
        // The colour already carries its alpha, so only the screen's share is scaled. With alpha
        // 128, value 100 and 200 on the screen: 100 + 200 * 127 / 255 = 100 + 99 = 199.
        px[c] = static_cast<std::uint8_t>(value + px[c] * (255 - alpha) / 255);
      }
    }
  }
}

}  // namespace vantiro::recorder::linux_platform
