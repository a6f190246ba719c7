// The conversion of screen images into the recording's picture: each 32-bit pixel order a
// screen source delivers, rows padded or not, scaled or not, fitted with bars or not. A
// small picture of four coloured quadrants shows where each colour lands and which
// limited-range BT.601 values it gets; everything outside the screen's place is black.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "screen/screen_conversion.hpp"

namespace vantiro::recorder::linux_platform {
namespace {

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

// Blue and yellow, whose mix would be grey, sit on a diagonal: no blend of neighbours
// along a quadrant's edge looks like a bar's neutral chroma.
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kYellow{255, 255, 0};
// Quadrants: top left, top right, bottom left, bottom right.
constexpr std::array<Rgb, 4> kQuadrants{kBlue, kRed, kGreen, kYellow};

// Limited-range BT.601, from the standard's coefficients.
double luma_of(Rgb c) {
  return 16.0 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255.0;
}
double u_of(Rgb c) {
  return 128.0 + (-37.797 * c.r - 74.203 * c.g + 112.0 * c.b) / 255.0;
}
double v_of(Rgb c) {
  return 128.0 + (112.0 * c.r - 93.786 * c.g - 18.214 * c.b) / 255.0;
}

// Byte values that must never reach the picture: row padding and the fourth byte.
constexpr std::uint8_t kPadding = 0xee;
constexpr std::uint8_t kFourthByte = 0x5a;
// What the picture holds before the conversion (a previous frame, say).
constexpr std::uint8_t kStale = 0x55;

std::vector<std::uint8_t> quadrant_image(int width, int height, int stride, ScreenPixels format) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * height, kPadding);
  const bool rgb_first = format == ScreenPixels::kRGBx || format == ScreenPixels::kRGBA;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = kQuadrants[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
      std::uint8_t* px = bytes.data() + static_cast<std::size_t>(y) * stride + x * 4;
      px[0] = static_cast<std::uint8_t>(rgb_first ? c.r : c.b);
      px[1] = static_cast<std::uint8_t>(c.g);
      px[2] = static_cast<std::uint8_t>(rgb_first ? c.b : c.r);
      px[3] = kFourthByte;
    }
  }
  return bytes;
}

struct Case {
  std::string name;
  ScreenPixels format;
  int width;
  int height;
  int row_padding;  // bytes after each row's pixels
  int picture_width;
  int picture_height;
  // Where the screen lands in the picture: x, y, width, height.
  std::array<int, 4> place;
};

// Cases show by name in test output.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

class ScreenConversionTest : public ::testing::TestWithParam<Case> {};

TEST_P(ScreenConversionTest, ColoursLandInTheirPlaceWithBlackBarsAround) {
  const Case& c = GetParam();
  const int stride = c.width * 4 + c.row_padding;
  const std::vector<std::uint8_t> bytes = quadrant_image(c.width, c.height, stride, c.format);
  PixelBuffer picture(c.picture_width, c.picture_height);
  std::fill(picture.data.begin(), picture.data.end(), kStale);

  ScreenConverter converter;
  ASSERT_TRUE(
      converter.convert(ScreenImage{bytes.data(), stride, c.width, c.height, c.format}, picture));

  const auto [px, py, pw, ph] = c.place;
  const auto inside = [&](int x, int y) {
    return x >= px && x < px + pw && y >= py && y < py + ph;
  };
  const int chroma_width = picture.width / 2;
  const int chroma_height = (picture.height + 1) / 2;
  // Every pixel: black outside the place, screen (no colour here is that dark) inside.
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const int luma = picture.y()[y * picture.width + x];
      if (inside(x, y))
        ASSERT_GT(luma, 30) << "screen pixel at " << x << "," << y;
      else
        ASSERT_EQ(luma, 16) << "bar pixel at " << x << "," << y;
    }
  }
  for (int y = 0; y < chroma_height; ++y) {
    for (int x = 0; x < chroma_width; ++x) {
      const int u = picture.u()[y * chroma_width + x];
      const int v = picture.v()[y * chroma_width + x];
      if (inside(2 * x, 2 * y)) {
        ASSERT_FALSE(u == 128 && v == 128) << "screen chroma at " << x << "," << y;
      } else {
        ASSERT_EQ(u, 128) << "bar chroma at " << x << "," << y;
        ASSERT_EQ(v, 128) << "bar chroma at " << x << "," << y;
      }
    }
  }
  // Each quadrant's middle has its colour's values (within the rounding of integer
  // arithmetic: a swapped red and blue, or full-range values, are far off).
  for (int q = 0; q < 4; ++q) {
    const int x = px + pw * (2 * (q % 2) + 1) / 4;
    const int y = py + ph * (2 * (q / 2) + 1) / 4;
    const Rgb colour = kQuadrants[q];
    const int chroma = (y / 2) * chroma_width + x / 2;
    EXPECT_NEAR(picture.y()[y * picture.width + x], luma_of(colour), 2.0) << "quadrant " << q;
    EXPECT_NEAR(picture.u()[chroma], u_of(colour), 2.0) << "quadrant " << q;
    EXPECT_NEAR(picture.v()[chroma], v_of(colour), 2.0) << "quadrant " << q;
  }
}

INSTANTIATE_TEST_SUITE_P(
    PixelOrdersStridesAndFits, ScreenConversionTest,
    ::testing::Values(
        Case{"BGRxSameSize", ScreenPixels::kBGRx, 64, 32, 0, 64, 32, {0, 0, 64, 32}},
        Case{"BGRAPaddedRows", ScreenPixels::kBGRA, 64, 32, 24, 64, 32, {0, 0, 64, 32}},
        Case{"RGBxPaddedRowsScaledDown", ScreenPixels::kRGBx, 128, 64, 16, 64, 32, {0, 0, 64, 32}},
        Case{"RGBAScaledUp", ScreenPixels::kRGBA, 32, 16, 0, 64, 32, {0, 0, 64, 32}},
        Case{"RGBAWiderBarsAboveAndBelow", ScreenPixels::kRGBA, 128, 32, 0, 64, 32, {0, 8, 64, 16}},
        Case{"RGBxPaddedRowsUnevenBars", ScreenPixels::kRGBx, 96, 32, 8, 64, 32, {0, 6, 64, 20}},
        Case{"BGRxTallerBarsLeftAndRight", ScreenPixels::kBGRx, 32, 64, 0, 64, 32, {24, 0, 16, 32}},
        Case{"BGRAPaddedRowsTallerScaled",
             ScreenPixels::kBGRA,
             120,
             96,
             40,
             64,
             32,
             {12, 0, 40, 32}}),
    case_name);

TEST(ScreenConversion, RefusesWhatItCannotReadOrFillAndLeavesThePictureAlone) {
  const std::vector<std::uint8_t> bytes = quadrant_image(16, 8, 64, ScreenPixels::kBGRx);
  const ScreenImage good{bytes.data(), 64, 16, 8, ScreenPixels::kBGRx};
  struct Bad {
    std::string what;
    ScreenImage image;
  };
  const std::vector<Bad> bad{
      {"rows shorter than the width", ScreenImage{bytes.data(), 60, 16, 8, ScreenPixels::kBGRx}},
      {"no pixels", ScreenImage{nullptr, 64, 16, 8, ScreenPixels::kBGRx}},
      {"no width", ScreenImage{bytes.data(), 64, 0, 8, ScreenPixels::kBGRx}},
      {"no height", ScreenImage{bytes.data(), 64, 16, 0, ScreenPixels::kBGRx}},
  };
  ScreenConverter converter;
  for (const Bad& b : bad) {
    PixelBuffer picture(16, 8);
    std::fill(picture.data.begin(), picture.data.end(), kStale);
    EXPECT_FALSE(converter.convert(b.image, picture)) << b.what;
    EXPECT_TRUE(std::all_of(picture.data.begin(), picture.data.end(), [](std::uint8_t byte) {
      return byte == kStale;
    })) << b.what;
  }
  // A picture whose planes are not all there is not written into either.
  PixelBuffer short_picture(16, 8);
  short_picture.data.resize(16 * 8);
  std::fill(short_picture.data.begin(), short_picture.data.end(), kStale);
  EXPECT_FALSE(converter.convert(good, short_picture));
  EXPECT_TRUE(std::all_of(short_picture.data.begin(), short_picture.data.end(),
                          [](std::uint8_t byte) { return byte == kStale; }));
  // The same converter still converts a good image afterwards.
  PixelBuffer picture(16, 8);
  ASSERT_TRUE(converter.convert(good, picture));
  EXPECT_NEAR(picture.y()[2 * 16 + 4], luma_of(kBlue), 2.0);
}

}  // namespace
}  // namespace vantiro::recorder::linux_platform
