/*
 * Copies one monitor's pixels from the X server, blends the pointer in and scales the result to a
 * planar YUV 4:2:0 picture. open() prepares what is kept between pictures: the connection, one
 * reusable image, the damage tracking and the scaler. changed() gathers drawing and pointer
 * changes in dirty_, and only a successful grab() clears it, so a change stays reported until it
 * is captured. Once the connection is lost, changed() returns false and grab() fails.
 */
#include "screen_grabber.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

namespace vantiro::recorder::linux_platform {

Result<std::unique_ptr<ScreenGrabber>> ScreenGrabber::open(const DisplayInfo& monitor,
                                                           int picture_width, int picture_height,
                                                           bool shows_cursor) {
  std::unique_ptr<ScreenGrabber> grabber(
      new ScreenGrabber(monitor, picture_width, picture_height, shows_cursor));
  // A failure destroys the half-built grabber, so the destructor has to cope with set_up() ending
  // at any step.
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
  if (monitor_.width <= 0 || monitor_.height <= 0 || picture_width_ <= 0 || picture_height_ <= 0)
    return make_error("invalid capture size");
  // The address of connection_lost_ is handed out here, so the grabber must not move in memory;
  // open() creates it on the heap.
  auto display = open_display(&connection_lost_);
  if (!display)
    return Error{display.error()};
  display_ = std::move(*display);
  Display* dpy = display_.get();
  root_ = XDefaultRootWindow(dpy);
  const int screen = XDefaultScreen(dpy);
  Visual* visual = XDefaultVisual(dpy, screen);
  const int depth = XDefaultDepth(dpy, screen);
  const auto width = static_cast<unsigned>(monitor_.width);
  const auto height = static_cast<unsigned>(monitor_.height);

  // Shared memory saves the copy through the socket; a server that cannot attach our
  // segment (another machine, no MIT-SHM) gets plain XGetImage instead.
  if (XShmQueryExtension(dpy)) {
    image_ = XShmCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm_,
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
          // XShmAttach() only queues its request, and a refusal comes back later as an X error.
          // This round trip brings it in before last_x_error() is read.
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
        // Cleared so that destroying the image cannot touch the segment, which is no longer
        // mapped.
        image_->data = nullptr;
        XDestroyImage(image_);
        image_ = nullptr;
      }
    }
  }
  // The image made here is also the buffer that grab() refills through XGetSubImage().
  if (image_ == nullptr) {
    image_ = XGetImage(dpy, root_, monitor_.x, monitor_.y, width, height, AllPlanes, ZPixmap);
    if (image_ == nullptr)
      return make_error("cannot read the screen image");
  }
  // The scaler and draw_cursor() both take a pixel's bytes as B, G, R and one unused. With the low
  // byte first, a red mask of 0xff0000 puts red in byte 2.
  if (image_->bits_per_pixel != 32 || image_->red_mask != 0xff0000 ||
      image_->green_mask != 0xff00 || image_->blue_mask != 0xff || image_->byte_order != LSBFirst)
    return make_error("unsupported screen pixel format (depth " + std::to_string(depth) + ")");

  int event_base = 0;
  int error_base = 0;
  if (XDamageQueryExtension(dpy, &event_base, &error_base)) {
    has_damage_ = true;
    damage_ = XDamageCreate(dpy, root_, XDamageReportNonEmpty);
    damage_region_ = XFixesCreateRegion(dpy, nullptr, 0);
  }
  has_xfixes_ = XFixesQueryExtension(dpy, &event_base, &error_base);

  scaler_ = sws_getContext(monitor_.width, monitor_.height, AV_PIX_FMT_BGR0, picture_width_,
                           picture_height_, AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr,
                           nullptr);
  if (scaler_ == nullptr)
    return make_error("cannot scale the screen image");
  return {};
}

ScreenGrabber::~ScreenGrabber() {
  if (scaler_ != nullptr)
    sws_freeContext(scaler_);
  Display* dpy = display_.get();
  // These requests need a live connection; the memory on this side is released either way.
  if (dpy != nullptr && !connection_lost_) {
    if (damage_region_ != 0)
      XFixesDestroyRegion(dpy, damage_region_);
    if (damage_ != 0)
      XDamageDestroy(dpy, damage_);
    if (shm_attached_)
      XShmDetach(dpy, &shm_);
  }
  if (image_ != nullptr) {
    if (shm_attached_) {
      shmdt(shm_.shmaddr);
      image_->data = nullptr;
    }
    XDestroyImage(image_);
  }
}

bool ScreenGrabber::changed() {
  Display* dpy = display_.get();
  if (connection_lost_)
    return false;
  // Damage notifications only wake the queue; the region below says where.
  while (XPending(dpy) > 0) {
    XEvent event;
    XNextEvent(dpy, &event);
  }
  if (!has_damage_) {
    dirty_ = true;
  } else {
    // Moves the damage gathered so far into damage_region_ and empties it on the server. It is not
    // reported a second time, so dirty_ has to remember it until a grab succeeds.
    XDamageSubtract(dpy, damage_, None, damage_region_);
    int count = 0;
    XRectangle* rects = XFixesFetchRegion(dpy, damage_region_, &count);
    // Stops at the first rectangle that overlaps the monitor, and is skipped when dirty_ is
    // already set, since the assignment would overwrite it. For a monitor at x 1920, a rectangle
    // at 1900 with width 20 ends at 1920 and misses; width 21 overlaps by one column.
    for (int i = 0; i < count && !dirty_; ++i) {
      const XRectangle& r = rects[i];
      dirty_ = r.x < monitor_.x + monitor_.width && r.x + r.width > monitor_.x &&
               r.y < monitor_.y + monitor_.height && r.y + r.height > monitor_.y;
    }
    if (rects != nullptr)
      XFree(rects);
  }
  if (shows_cursor_ && has_xfixes_) {
    if (XFixesCursorImage* cursor = XFixesGetCursorImage(dpy)) {
      // Compared with the pointer as grab() last saw it, not as the previous call here did.
      if (cursor->x != cursor_x_ || cursor->y != cursor_y_ ||
          cursor->cursor_serial != cursor_serial_)
        dirty_ = true;
      XFree(cursor);
    }
  }
  return dirty_;
}

Status ScreenGrabber::grab(PixelBuffer& picture) {
  Display* dpy = display_.get();
  if (connection_lost_)
    return make_error("connection to the X server lost");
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
  // The connection can also break during the request, so the flag is read again before a failure
  // is put down to an X error.
  if (connection_lost_)
    return make_error("connection to the X server lost");
  if (!grabbed)
    return make_error("cannot read the screen image (X error " + std::to_string(last_x_error()) +
                      ")");

  if (shows_cursor_ && has_xfixes_) {
    if (XFixesCursorImage* cursor = XFixesGetCursorImage(dpy)) {
      // Drawn straight into image_: the next grab overwrites the whole image, so no old pointer
      // stays behind.
      draw_cursor(cursor);
      cursor_x_ = cursor->x;
      cursor_y_ = cursor->y;
      cursor_serial_ = cursor->cursor_serial;
      XFree(cursor);
    }
  }

  const auto* source = reinterpret_cast<const std::uint8_t*>(image_->data);
  const std::uint8_t* source_planes[4] = {source, nullptr, nullptr, nullptr};
  const int source_strides[4] = {image_->bytes_per_line, 0, 0, 0};
  std::uint8_t* planes[4] = {picture.y(), picture.u(), picture.v(), nullptr};
  const int strides[4] = {picture.width, picture.width / 2, picture.width / 2, 0};
  // The scaler is bound to the sizes given to open(), so the planes of the picture must have that
  // size too.
  sws_scale(scaler_, source_planes, source_strides, 0, monitor_.height, planes, strides);
  dirty_ = false;
  return {};
}

// The cursor's x and y are its hotspot on the whole screen. At x 1930 with xhot 4 on a monitor at
// 1920, the left edge lands in image column 1930 - 4 - 1920 = 6.
void ScreenGrabber::draw_cursor(XFixesCursorImage* cursor) {
  // The cursor's pixels are premultiplied ARGB, one per unsigned long.
  const int left = cursor->x - cursor->xhot - monitor_.x;
  const int top = cursor->y - cursor->yhot - monitor_.y;
  // Clips the cursor to the monitor: with left -3 and width 24, columns 0 to 20 are drawn,
  // starting from the cursor's own column 3.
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
        // The colour already contains its alpha, so only the background is weighted: alpha 128,
        // value 100 over 200 gives 100 + 200 * 127 / 255 = 199. A premultiplied value is at most
        // its alpha, which keeps the sum within 255. The shifts 0, 8 and 16 pick blue, green and
        // red, matching the byte order in the image.
        px[c] = static_cast<std::uint8_t>(value + px[c] * (255 - alpha) / 255);
      }
    }
  }
}

}  // namespace vantiro::recorder::linux_platform
