#include "picture_fit.hpp"

#include <algorithm>
#include <cstdint>

namespace vantiro::recorder {

PictureRect fit_picture(int screen_width, int screen_height, int picture_width,
                        int picture_height) {
  if (screen_width <= 0 || screen_height <= 0 || picture_width <= 0 || picture_height <= 0)
    return {};
  const PictureRect whole{0, 0, picture_width, picture_height};
  // Exact integer arithmetic: the height the screen takes at the picture's full width.
  const std::int64_t height_at_full_width =
      static_cast<std::int64_t>(screen_height) * picture_width / screen_width;
  if (height_at_full_width == picture_height)
    return whole;
  if (height_at_full_width < picture_height) {
    // Wider than the picture: bars above and below.
    const int height = std::max(2, static_cast<int>(height_at_full_width) & ~1);
    const int y = ((picture_height - height) / 2) & ~1;
    return PictureRect{0, y, picture_width, height};
  }
  // Taller than the picture: bars left and right.
  const std::int64_t width_at_full_height =
      static_cast<std::int64_t>(screen_width) * picture_height / screen_height;
  const int width = std::max(2, static_cast<int>(width_at_full_height) & ~1);
  const int x = ((picture_width - width) / 2) & ~1;
  return PictureRect{x, 0, width, picture_height};
}

}  // namespace vantiro::recorder
