// Which screen frames the recording keeps: the screen thread's ticks and the newest frame
// waiting for them, driven by a fake source and a fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "frame_choice.hpp"
#include "settings.hpp"

namespace vantiro::recorder {
namespace {

constexpr MediaTime kMs = 1'000'000;
constexpr MediaTime kInterval = kNanosPerSecond / kMaxFramesPerSecond;
// Runs end this long before a whole second, well clear of a tick: the interval is a
// little under 1/15 s, so a tick falls just before each whole second.
constexpr MediaTime kClearOfATick = 30 * kMs;

// A source's frames by their arrival times (rising); a frame is its index.
using Arrivals = std::vector<MediaTime>;

struct Kept {
  int frame = 0;
  MediaTime stamp = 0;
  MediaTime wake = 0;  // when its tick ran
};

// What the screen thread did from time 0 until `end`.
struct ScreenRun {
  std::vector<Kept> kept;  // frames read (scaled and converted), in order
  int idle_ticks = 0;      // ticks that repeated the last picture
  std::vector<int> returned_unread;
  MediaTime most_ahead = 0;  // the furthest any tick's stamp lay ahead of its wake
};

// The screen thread and a source, on a fake clock: the thread wakes when its next tick is
// due (plus `late(i)` for tick i, a busy machine) and takes the newest frame; frames that
// arrive before a wake are offered first.
ScreenRun simulate(
    const Arrivals& arrivals, MediaTime end,
    const std::function<MediaTime(int)>& late = [](int) { return MediaTime{0}; }) {
  ScreenRun run;
  FrameTicks ticks(0, kInterval);
  NewestFrame<int> newest;
  std::size_t next_frame = 0;
  for (int i = 0;; ++i) {
    const MediaTime wake = ticks.due() + late(i);
    if (wake >= end)
      break;
    for (; next_frame < arrivals.size() && arrivals[next_frame] <= wake; ++next_frame) {
      if (const auto replaced = newest.offer(static_cast<int>(next_frame)))
        run.returned_unread.push_back(*replaced);
    }
    const MediaTime stamp = ticks.tick(wake);
    run.most_ahead = std::max(run.most_ahead, stamp - wake);
    if (const auto frame = newest.take())
      run.kept.push_back(Kept{*frame, stamp, wake});
    else
      ++run.idle_ticks;
  }
  return run;
}

Arrivals steady(double per_second, MediaTime from, MediaTime until) {
  Arrivals times;
  for (int i = 0;; ++i) {
    const auto time =
        from + static_cast<MediaTime>(i * (static_cast<double>(kNanosPerSecond) / per_second));
    if (time >= until)
      return times;
    times.push_back(time);
  }
}

// The newest frame that had arrived by `time`, or -1.
int newest_by(const Arrivals& arrivals, MediaTime time) {
  const auto after = std::upper_bound(arrivals.begin(), arrivals.end(), time);
  return static_cast<int>(after - arrivals.begin()) - 1;
}

// What every run must show, whatever the source does: each kept frame is the newest one
// at its tick, no frame is both kept and returned (nor either twice), frames are kept in
// the order they came, and the stamps rise by at least the interval.
void expect_sound_choice(const Arrivals& arrivals, const ScreenRun& run) {
  std::map<int, int> seen;
  for (const Kept& kept : run.kept)
    ++seen[kept.frame];
  for (const int frame : run.returned_unread)
    ++seen[frame];
  for (const auto& [frame, times] : seen)
    EXPECT_EQ(times, 1) << "frame " << frame << " handled more than once";
  for (std::size_t i = 0; i < run.kept.size(); ++i) {
    EXPECT_EQ(run.kept[i].frame, newest_by(arrivals, run.kept[i].wake))
        << "kept frame " << i << " was not the newest at its tick";
    EXPECT_GE(run.kept[i].stamp, run.kept[i].wake) << i;
    if (i > 0) {
      EXPECT_GT(run.kept[i].frame, run.kept[i - 1].frame);
      EXPECT_GE(run.kept[i].stamp - run.kept[i - 1].stamp, kInterval);
    }
  }
}

TEST(FrameChoice, ASixtyFramesASecondSourceIsReadFifteenTimesASecond) {
  const MediaTime end = 10 * kNanosPerSecond - kClearOfATick;
  const Arrivals arrivals = steady(60, 0, end);
  const ScreenRun run = simulate(arrivals, end);
  expect_sound_choice(arrivals, run);
  // One frame read per tick, the other three of every four handed back unread.
  EXPECT_EQ(run.kept.size(), 150U);
  EXPECT_EQ(run.idle_ticks, 0);
  EXPECT_GE(run.returned_unread.size(), arrivals.size() - 150U - 4U);
  for (std::size_t i = 0; i < run.kept.size(); ++i)
    EXPECT_EQ(run.kept[i].stamp, static_cast<MediaTime>(i) * kInterval) << i;
}

TEST(FrameChoice, ASlowSourceHasEveryFrameReadOnce) {
  const MediaTime end = 6 * kNanosPerSecond - kClearOfATick;
  const Arrivals arrivals = steady(5, 10 * kMs, end);
  const ScreenRun run = simulate(arrivals, end);
  expect_sound_choice(arrivals, run);
  EXPECT_EQ(run.kept.size(), arrivals.size());
  EXPECT_TRUE(run.returned_unread.empty());
  // The ticks between frames repeat the picture, and the time line keeps its pace.
  EXPECT_EQ(run.idle_ticks + static_cast<int>(run.kept.size()), 90);
}

TEST(FrameChoice, ABurstIsReadOnceAsItsLastFrame) {
  // Ten frames within 5 ms every 700 ms: one picture per burst, the screen as it ended.
  Arrivals arrivals;
  for (int burst = 0; burst < 10; ++burst) {
    for (int i = 0; i < 10; ++i)
      arrivals.push_back(10 * kMs + burst * 700 * kMs + i * kMs / 2);
  }
  const MediaTime end = 7500 * kMs;
  const ScreenRun run = simulate(arrivals, end);
  expect_sound_choice(arrivals, run);
  ASSERT_EQ(run.kept.size(), 10U);
  for (std::size_t i = 0; i < run.kept.size(); ++i) {
    EXPECT_EQ(run.kept[i].frame % 10, 9) << "burst " << i;
    EXPECT_LE(run.kept[i].stamp - arrivals[static_cast<std::size_t>(run.kept[i].frame)], kInterval)
        << "burst " << i << " waited more than a tick";
  }
  EXPECT_EQ(run.returned_unread.size(), 90U);
}

TEST(FrameChoice, TheLastFrameOfASourceThatStopsIsKeptAndThenRepeated) {
  const MediaTime stops = 2 * kNanosPerSecond - 5 * kMs;
  const Arrivals arrivals = steady(60, 0, stops);
  const MediaTime end = 5 * kNanosPerSecond - kClearOfATick;
  const ScreenRun run = simulate(arrivals, end);
  expect_sound_choice(arrivals, run);
  ASSERT_FALSE(run.kept.empty());
  // The screen as it was left reaches the file at the next tick; every tick after it
  // repeats it.
  EXPECT_EQ(run.kept.back().frame, static_cast<int>(arrivals.size()) - 1);
  EXPECT_LE(run.kept.back().stamp - arrivals.back(), kInterval);
  EXPECT_EQ(run.idle_ticks, 75 - static_cast<int>(run.kept.size()));
  EXPECT_EQ(run.kept.size() + run.returned_unread.size(), arrivals.size());
}

TEST(FrameChoice, ABusyScreenThreadNeitherMakesUpMissedTicksNorCrowdsItsStamps) {
  struct Case {
    std::string name;
    std::function<MediaTime(int)> late;
  };
  const std::vector<Case> cases = {
      {"every tick 10 ms late", [](int) { return 10 * kMs; }},
      {"one tick 30 ms late", [](int i) { return i == 20 ? 30 * kMs : 0; }},
      {"a stall of 500 ms", [](int i) { return i == 20 ? 500 * kMs : 0; }},
      {"jitter", [](int i) { return (i * 7919 % 13) * kMs; }},
  };
  const MediaTime end = 5 * kNanosPerSecond - kClearOfATick;
  const Arrivals arrivals = steady(60, 0, end);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenRun run = simulate(arrivals, end, c.late);
    expect_sound_choice(arrivals, run);
    // After a stall the time line does not run ahead of the clock with ticks made up in
    // a hurry.
    EXPECT_LE(run.most_ahead, kInterval);
    // No second of the time line holds more than 15 pictures.
    for (std::size_t i = 15; i < run.kept.size(); ++i)
      EXPECT_GE(run.kept[i].stamp - run.kept[i - 15].stamp, kNanosPerSecond - 15) << i;
    EXPECT_LE(run.kept.size(), 75U);
    EXPECT_GE(run.kept.size(), 60U);
  }
}

TEST(FrameChoice, AFrameTheSourceWithdrawsIsNotTaken) {
  NewestFrame<int> newest;
  EXPECT_FALSE(newest.waiting());
  EXPECT_EQ(newest.offer(1), std::nullopt);
  newest.forget(2);  // not the one waiting: no change
  EXPECT_TRUE(newest.waiting());
  newest.forget(1);
  EXPECT_FALSE(newest.waiting());
  EXPECT_EQ(newest.take(), std::nullopt);
  EXPECT_EQ(newest.offer(3), std::nullopt);
  EXPECT_EQ(newest.offer(4), 3);
  EXPECT_EQ(newest.take(), 4);
  EXPECT_FALSE(newest.waiting());
}

}  // namespace
}  // namespace vantiro::recorder
