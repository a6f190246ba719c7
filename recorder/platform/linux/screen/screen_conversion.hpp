#pragma once
// Turns one screen image into the recording's picture: scaled into the part of the picture
// that fit_picture() gives (centred, aspect kept) and converted to limited-range BT.601
// I420, with black bars where the shapes differ. Both screen sources use it: the X
// server's image and the frames of a Wayland desktop's PipeWire stream. One converter per
// screen thread: it keeps the room for the scaled copy between frames.
#include <cstdint>
#include <vector>

#include "media.hpp"
#include "platform.hpp"

namespace vantiro::recorder::linux_platform {

// 32-bit screen pixels, named by their bytes' order in memory. The fourth byte (padding
// or alpha) is not read: the screen's picture is taken as opaque.
enum class ScreenPixels { kBGRx, kBGRA, kRGBx, kRGBA };

// A screen image that the caller owns; `stride` bytes from one row to the next (at least
// width * 4; more when rows are padded).
struct ScreenImage {
  const std::uint8_t* pixels = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
  ScreenPixels format = ScreenPixels::kBGRx;
};

class ScreenConverter {
 public:
  // Fills all of `picture` (I420, its own size) from `image`. An error, with `picture`
  // untouched, when the image has no pixels, no size, or rows shorter than its width.
  Status convert(const ScreenImage& image, PixelBuffer& picture);

 private:
  // The image scaled to its place's size, still in the screen's pixel format; unused when
  // the image already has that size.
  std::vector<std::uint8_t> scaled_;
};

}  // namespace vantiro::recorder::linux_platform
