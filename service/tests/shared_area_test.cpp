// The shared screen inside a meeting app's window: found from what changes between
// screens, cut out of each picture, and only its text read (small text included).
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screens/picture_crop.hpp"
#include "screens/screen_reader.hpp"
#include "screens/screen_text.hpp"
#include "screens/shared_area.hpp"
#include "screens/video_screens.hpp"
#include "test_media.hpp"
#include "test_service.hpp"
#include "util/png_encoder.hpp"

namespace vantiro::service::testing {
namespace {

constexpr int kW = 128, kH = 72;

struct Rect {
  int left, top, right, bottom;  // cells, right and bottom exclusive
};

// A small grey look of a meeting app's window: dark, with name tiles on the right, a
// clock in the toolbar, and the shared slide (white, with dark "lines" of its own text).
// Without the window: the slide alone on the dark screen.
GreyFrame window_look(const Rect& slide, const std::vector<Rect>& text, int clock_level,
                      bool window = true) {
  GreyFrame g{0, kW, kH, std::vector<std::uint8_t>(kW * kH, 28)};
  auto fill = [&](const Rect& r, std::uint8_t level) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        g.pixels[static_cast<size_t>(y * kW + x)] = level;
  };
  fill(slide, 255);
  for (const auto& line : text)
    fill(line, 60);
  if (!window)
    return g;  // the slides shared full size
  for (int tile = 0; tile < 4; ++tile)
    fill({88, 8 + tile * 12, 126, 8 + tile * 12 + 11}, 58);      // name tiles
  fill({2, 68, 7, 70}, static_cast<std::uint8_t>(clock_level));  // the toolbar's clock
  return g;
}

std::vector<ScreenLook> looks_of(const std::vector<GreyFrame>& frames,
                                 const std::vector<std::vector<bool>>* busy = nullptr) {
  std::vector<ScreenLook> out;
  for (size_t i = 0; i < frames.size(); ++i)
    out.push_back({&frames[i], busy != nullptr ? &(*busy)[i] : nullptr});
  return out;
}

TEST(SharedAreaTest, TheSlideInsideAWindowIsFoundUpToItsOwnEdges) {
  const Rect slide{3, 8, 86, 55};
  // Slides differ only where their text is; their margins and a title band they share
  // stay the same, as do the tiles. The clock moves on once.
  std::vector<GreyFrame> frames = {
      window_look(slide, {{8, 12, 50, 15}, {10, 20, 60, 22}, {10, 25, 40, 27}}, 200),
      window_look(slide, {{8, 12, 40, 15}, {10, 20, 70, 22}}, 200),
      window_look(slide, {{8, 12, 55, 15}, {10, 20, 45, 22}, {10, 25, 66, 27}, {10, 30, 50, 32}},
                  120),
  };
  auto area = find_shared_area(looks_of(frames));
  ASSERT_TRUE(area);
  EXPECT_NEAR(area->left * kW, slide.left, 0.01);
  EXPECT_NEAR(area->top * kH, slide.top, 0.01);
  EXPECT_NEAR(area->right * kW, slide.right, 0.01);
  EXPECT_NEAR(area->bottom * kH, slide.bottom, 0.01);
}

TEST(SharedAreaTest, NothingIsFoundWithoutAWindowAroundTheSlides) {
  const Rect full{0, 0, kW, kH};
  struct Case {
    const char* what;
    std::vector<GreyFrame> frames;
  };
  const Case cases[] = {
      {"slides shared full size",
       {window_look(full, {{8, 6, 90, 10}, {10, 20, 100, 22}}, 255, false),
        window_look(full, {{8, 6, 70, 10}, {10, 30, 110, 32}, {10, 60, 60, 62}}, 255, false)}},
      {"slides shared full size under a presenter's bar",
       {window_look({0, 3, kW, kH}, {{8, 6, 90, 10}, {10, 20, 100, 22}}, 255, false),
        window_look({0, 3, kW, kH}, {{8, 6, 70, 10}, {10, 30, 110, 32}}, 255, false)}},
      {"one screen: nothing to compare", {window_look({3, 8, 86, 55}, {{8, 12, 50, 15}}, 200)}},
      {"screens that are all the same",
       {window_look({3, 8, 86, 55}, {{8, 12, 50, 15}}, 200),
        window_look({3, 8, 86, 55}, {{8, 12, 50, 15}}, 200)}},
      {"only the clock changed",
       {window_look({3, 8, 86, 55}, {{8, 12, 50, 15}}, 200),
        window_look({3, 8, 86, 55}, {{8, 12, 50, 15}}, 90)}},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(find_shared_area(looks_of(c.frames))) << c.what;
}

TEST(SharedAreaTest, ASpeakersMovingVideoIsNotTheSharedScreen) {
  const Rect slide{3, 8, 60, 40};
  std::vector<GreyFrame> frames = {window_look(slide, {{8, 12, 30, 15}}, 200),
                                   window_look(slide, {{8, 12, 50, 15}, {8, 20, 40, 22}}, 200)};
  // A big video tile that looks different on every screen and was moving all the time.
  std::vector<std::vector<bool>> busy(2, std::vector<bool>(kW * kH, false));
  for (size_t i = 0; i < frames.size(); ++i)
    for (int y = 45; y < 70; ++y)
      for (int x = 10; x < 120; ++x) {
        frames[i].pixels[static_cast<size_t>(y * kW + x)] = static_cast<std::uint8_t>(40 + 90 * i);
        busy[i][static_cast<size_t>(y * kW + x)] = true;
      }
  auto area = find_shared_area(looks_of(frames, &busy));
  ASSERT_TRUE(area);
  EXPECT_NEAR(area->bottom * kH, slide.bottom, 0.01);
  EXPECT_NEAR(area->right * kW, slide.right, 0.01);
}

// A 1280x720 window picture: dark, the slide white at (24,78)-(856,546) inside a 2-pixel
// green frame, a grey tile beside it.
DeckPicture window_picture() {
  const int w = 1280, h = 720;
  std::vector<std::uint8_t> rgb(static_cast<size_t>(w) * h * 3, 28);
  auto fill = [&](int x0, int y0, int x1, int y1, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        auto* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        p[0] = r, p[1] = g, p[2] = b;
      }
  };
  fill(22, 76, 858, 548, 0x22, 0xC5, 0x5E);
  fill(24, 78, 856, 546, 255, 255, 255);
  fill(100, 120, 500, 150, 30, 40, 50);  // a line of the slide's text
  fill(880, 78, 1256, 192, 58, 58, 58);
  auto png = encode_png_rgb24(rgb.data(), w, h, w * 3);
  EXPECT_TRUE(png);
  return DeckPicture{png ? *png : std::string(), w, h};
}

TEST(SharedAreaTest, TheCutFitsTheSlideEdgesWhereTheLooksAreAFewPixelsOff) {
  const DeckPicture picture = window_picture();
  // Shares a little inside and a little outside of the slide's real edges.
  for (const AreaShare& area : {AreaShare{30.0 / 1280, 84.0 / 720, 850.0 / 1280, 540.0 / 720},
                                AreaShare{20.0 / 1280, 72.0 / 720, 862.0 / 1280, 552.0 / 720}}) {
    auto cut = crop_picture(picture, area);
    ASSERT_TRUE(cut) << cut.error();
    EXPECT_EQ(cut->width, 832);
    EXPECT_EQ(cut->height, 468);
  }
}

// A recording of a meeting app's window: the slides drawn smaller inside it, a title bar,
// "… is presenting", name tiles and a toolbar around them.
class WindowRecordingTest : public ::testing::Test {
 protected:
  std::filesystem::path folder = make_temp_folder("vantiro-window-");
  ~WindowRecordingTest() override { std::filesystem::remove_all(folder); }
};

TEST_F(WindowRecordingTest, OnlyTheSharedSlideIsKeptAndReadInFull) {
  const std::vector<std::string> bullets = {"North closed three deals", "South missed its target",
                                            "Partner pipeline doubled", "Renewals are due in April",
                                            "Two deals slipped"};
  std::vector<std::filesystem::path> windows;
  const std::vector<std::pair<std::string, std::vector<std::string>>> slides = {
      {"Pipeline Review", bullets}, {"Hiring Plan", {"Two engineers start next month"}}};
  for (size_t i = 0; i < slides.size(); ++i) {
    auto slide = folder / ("slide-" + std::to_string(i) + ".png");
    write_bytes(slide, make_text_picture(folder, slides[i].first, slides[i].second));
    windows.push_back(folder / ("window-" + std::to_string(i) + ".png"));
    make_window_picture(slide, "Zoë Müller", {"Zoë Müller", "José García", "Priya Nair"},
                        windows.back());
  }
  auto video = folder / "meeting.mp4";
  make_picture_video(windows, 3.0, video);
  auto scan = scan_recording(video, 10);
  ASSERT_TRUE(scan) << scan.error();
  ASSERT_TRUE(scan->shared_area);
  ASSERT_EQ(scan->screens.size(), 2u);
  // The slide alone (drawn at 832x468 into the window; its own dark bar at the top, the
  // same on every slide, may go too), not the window with its tiles.
  for (const auto& screen : scan->screens) {
    EXPECT_NEAR(screen.picture.width, 832, 4);
    EXPECT_GE(screen.picture.height, 440);
    EXPECT_LE(screen.picture.height, 472);
  }
  EXPECT_NEAR(scan->shared_area->left * 1280, 24, 12);
  EXPECT_NEAR(scan->shared_area->right * 1280, 856, 12);

  screens::ScreenReader reader({VANTIRO_OCR_WORKER, folder});
  auto read = reader.read(scan->screens[0].picture);
  ASSERT_TRUE(read) << read.error();
  auto text = screens::screen_text(*read);
  EXPECT_EQ(text.title, "Pipeline Review");
  EXPECT_EQ(text.bullets, bullets);
}

}  // namespace
}  // namespace vantiro::service::testing
