#include "screen/screen_conversion.hpp"

#include <algorithm>
#include <cstddef>

#include <libyuv/convert.h>
#include <libyuv/scale_argb.h>

#include "picture_fit.hpp"

namespace vantiro::recorder::linux_platform {

namespace {

// Limited-range BT.601 black, what the conversion writes for black pixels.
constexpr std::uint8_t kBlackLuma = 16;
constexpr std::uint8_t kBlackChroma = 128;

}  // namespace

Status ScreenConverter::convert(const ScreenImage& image, PixelBuffer& picture) {
  if (image.pixels == nullptr || image.width <= 0 || image.height <= 0 ||
      image.stride < image.width * 4)
    return make_error("the screen picture does not fit its buffer");
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.data.size() != static_cast<std::size_t>(picture.width) * picture.height +
                                 2 * PixelBuffer::chroma_size(picture.width, picture.height))
    return make_error("no picture to convert the screen into");
  const PictureRect target = fit_picture(image.width, image.height, picture.width, picture.height);

  if (target != PictureRect{0, 0, picture.width, picture.height}) {
    // Bars where the screen's shape differs from the picture's.
    const std::size_t luma = static_cast<std::size_t>(picture.width) * picture.height;
    std::fill_n(picture.data.begin(), luma, kBlackLuma);
    std::fill(picture.data.begin() + static_cast<std::ptrdiff_t>(luma), picture.data.end(),
              kBlackChroma);
  }
  // Scaled first (the filter treats the four bytes alike, whatever their order), so that
  // the conversion reads the smaller picture.
  const std::uint8_t* source = image.pixels;
  int source_stride = image.stride;
  if (target.width != image.width || target.height != image.height) {
    scaled_.resize(static_cast<std::size_t>(target.width) * target.height * 4);
    libyuv::ARGBScale(image.pixels, image.stride, image.width, image.height, scaled_.data(),
                      target.width * 4, target.width, target.height, libyuv::kFilterBilinear);
    source = scaled_.data();
    source_stride = target.width * 4;
  }
  const int chroma_width = picture.width / 2;
  std::uint8_t* y = picture.y() + static_cast<std::ptrdiff_t>(target.y) * picture.width + target.x;
  std::uint8_t* u =
      picture.u() + static_cast<std::ptrdiff_t>(target.y / 2) * chroma_width + target.x / 2;
  std::uint8_t* v =
      picture.v() + static_cast<std::ptrdiff_t>(target.y / 2) * chroma_width + target.x / 2;
  // libyuv names 32-bit pixels by the little-endian word: its "ARGB" is B, G, R, A in
  // memory, its "ABGR" R, G, B, A. Both conversions write limited-range BT.601.
  switch (image.format) {
    case ScreenPixels::kBGRx:
    case ScreenPixels::kBGRA:
      libyuv::ARGBToI420(source, source_stride, y, picture.width, u, chroma_width, v, chroma_width,
                         target.width, target.height);
      break;
    case ScreenPixels::kRGBx:
    case ScreenPixels::kRGBA:
      libyuv::ABGRToI420(source, source_stride, y, picture.width, u, chroma_width, v, chroma_width,
                         target.width, target.height);
      break;
  }
  return {};
}

}  // namespace vantiro::recorder::linux_platform
