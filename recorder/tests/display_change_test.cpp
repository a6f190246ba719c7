// A display that changes under a recording: the new screen is fitted into the picture
// size chosen at the start, and the grabber follows the monitor it records.
#include <gtest/gtest.h>

#include <cstdlib>

#include "picture_fit.hpp"
#include "private_servers.hpp"
#include "x11/screen_grabber.hpp"

namespace vantiro::recorder {
namespace {

TEST(PictureFit, FitsAnyScreenIntoThePictureWithBarsWhereTheShapesDiffer) {
  struct Case {
    int screen_width, screen_height, picture_width, picture_height;
    PictureRect expected;
  };
  const std::vector<Case> cases = {
      // The screen the picture was made for fills it, odd heights included.
      {1920, 1080, 1280, 720, {0, 0, 1280, 720}},
      {1512, 982, 1280, 831, {0, 0, 1280, 831}},
      {3840, 2160, 1280, 720, {0, 0, 1280, 720}},
      // Wider than the picture: bars above and below.
      {1920, 1080, 1280, 800, {0, 40, 1280, 720}},
      {3440, 1440, 1280, 720, {0, 92, 1280, 534}},
      // Taller: bars left and right.
      {1280, 1024, 1280, 720, {190, 0, 900, 720}},
      {1080, 1920, 1280, 720, {438, 0, 404, 720}},
      {1024, 768, 1280, 831, {86, 0, 1108, 831}},
      // Nothing to fit.
      {0, 1080, 1280, 720, {}},
      {1920, 1080, 1280, 0, {}},
  };
  for (const auto& c : cases) {
    const PictureRect rect =
        fit_picture(c.screen_width, c.screen_height, c.picture_width, c.picture_height);
    EXPECT_EQ(rect, c.expected) << c.screen_width << "x" << c.screen_height << " into "
                                << c.picture_width << "x" << c.picture_height << ": " << rect.x
                                << "," << rect.y << " " << rect.width << "x" << rect.height;
  }
}

// The real X server: a grabber whose monitor changed size since the start (a grab of the
// old rectangle fails) finds the monitor again and fits it into the same picture.
TEST(ScreenGrabber, FollowsAMonitorThatChangedSizeIntoTheSamePicture) {
  testing::TempDir dir;
  testing::PrivateDisplay display(dir, "1920x1080x24");
  ASSERT_FALSE(display.name().empty());
  ::setenv("DISPLAY", display.name().c_str(), 1);
  // A white screen, so that the picture shows where the screen went and where the bars are.
  ASSERT_EQ(testing::run_command("xsetroot -display " + display.name() + " -solid white").status,
            0);

  // The monitor as it was when the recording started: 2560x1600, picture 1280x800.
  auto grabber = linux_platform::ScreenGrabber::open(DisplayInfo{"screen", 0, 0, 2560, 1600}, 1280,
                                                     800, false);
  ASSERT_TRUE(grabber) << grabber.error();
  PixelBuffer picture(1280, 800);
  const Status grabbed = (*grabber)->grab(picture);
  ASSERT_TRUE(grabbed) << grabbed.error();
  EXPECT_EQ((*grabber)->monitor().width, 1920);
  EXPECT_EQ((*grabber)->monitor().height, 1080);

  const auto luma = [&](int x, int y) {
    return static_cast<int>(picture.y()[static_cast<std::size_t>(y) * picture.width + x]);
  };
  // 16:9 in 16:10: black bars of 40 rows above and below, the white screen between.
  for (int x : {0, 640, 1279}) {
    EXPECT_EQ(luma(x, 0), 16) << x;
    EXPECT_EQ(luma(x, 39), 16) << x;
    EXPECT_GT(luma(x, 41), 200) << x;
    EXPECT_GT(luma(x, 400), 200) << x;
    EXPECT_GT(luma(x, 758), 200) << x;
    EXPECT_EQ(luma(x, 761), 16) << x;
    EXPECT_EQ(luma(x, 799), 16) << x;
  }
}

}  // namespace
}  // namespace vantiro::recorder
