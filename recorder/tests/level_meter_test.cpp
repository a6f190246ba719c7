// Sound levels: known tones and silence give the right dBFS, silence is counted from the
// start of the recording until sound comes, and the "levels" reply reads as documented.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "level_meter.hpp"

namespace vantiro::recorder {
namespace {

constexpr int kRate = 48000;
constexpr MediaTime kMs = kNanosPerSecond / 1000;

// `frames` of a sine of peak `amplitude` (1.0 = full scale) on both channels.
AudioBuffer tone(double amplitude, std::uint32_t frames, bool planar, double hz = 1000.0) {
  AudioBuffer block(AudioFormat{kRate, 2, planar}, frames);
  block.frame_length = frames;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const auto sample =
        static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / kRate));
    if (planar) {
      block.plane(0)[i] = sample;
      block.plane(1)[i] = sample;
    } else {
      block.samples[2 * i] = sample;
      block.samples[2 * i + 1] = sample;
    }
  }
  return block;
}

double level_of(const AudioBuffer& block) {
  return rms_dbfs(sum_of_squares(block),
                  static_cast<std::uint64_t>(block.frame_length) * block.format.channels);
}

TEST(LevelMeasure, KnownTonesAndSilence) {
  struct Case {
    const char* what;
    double amplitude;
    double expected_dbfs;
  };
  // A sine's RMS is its peak over √2: full scale is -3.01 dBFS; a sine whose RMS is
  // -20 dBFS has a peak of 0.1·√2.
  const std::vector<Case> cases = {
      {"full-scale sine", 1.0, -3.0103},
      {"-20 dBFS sine", 0.1 * std::sqrt(2.0), -20.0},
      {"-50 dBFS sine", 0.00316227766 * std::sqrt(2.0), -50.0},
      {"half-scale sine", 0.5, -9.0309},
      {"zeros", 0.0, kFloorDbfs},
  };
  for (const bool planar : {false, true}) {
    for (const auto& c : cases) {
      // 4800 frames: a whole number of the 1 kHz tone's periods.
      EXPECT_NEAR(level_of(tone(c.amplitude, 4800, planar)), c.expected_dbfs, 0.01)
          << c.what << (planar ? " planar" : " interleaved");
    }
  }
}

TEST(LevelMeasure, OnlyValidFramesCount) {
  // A planar block with room for more frames than it holds: the spare room (here loud
  // garbage) is not sound that reaches the file.
  AudioBuffer block = tone(1.0, 4800, true);
  AudioBuffer roomy(block.format, 9600);
  roomy.frame_length = 4800;
  std::fill(roomy.samples.begin(), roomy.samples.end(), 1.0f);
  std::fill(roomy.plane(0), roomy.plane(0) + 4800, 0.0f);
  std::fill(roomy.plane(1), roomy.plane(1) + 4800, 0.0f);
  EXPECT_EQ(level_of(roomy), kFloorDbfs);
  EXPECT_NEAR(level_of(block), -3.0103, 0.01);
}

TEST(LevelMeter, NothingBeforeTheRecordingBegins) {
  LevelMeter meter;
  meter.add(tone(1.0, 4800, false), 0);
  const TrackLevel level = meter.read(kNanosPerSecond);
  EXPECT_FALSE(level.dbfs);
  EXPECT_FALSE(level.seconds_silent);
}

TEST(LevelMeter, ATrackWithoutDataIsSilentSinceTheStart) {
  LevelMeter meter;
  meter.begin(10 * kNanosPerSecond);
  const TrackLevel level = meter.read(22 * kNanosPerSecond + 900 * kMs);
  EXPECT_FALSE(level.dbfs);
  EXPECT_EQ(level.seconds_silent, 12);
}

// Feeds 1024-frame blocks from `from` to `to` (movie-independent host times).
void feed(LevelMeter& meter, double amplitude, MediaTime from, MediaTime to) {
  const MediaTime block_time = 1024 * kNanosPerSecond / kRate;
  const AudioBuffer block = tone(amplitude, 1024, false, 375.0);  // 1024 = 8 periods
  for (MediaTime t = from; t + block_time <= to; t += block_time)
    meter.add(block, t);
}

TEST(LevelMeter, MeasuresTheLastWindowAndCountsSilence) {
  LevelMeter meter;
  const MediaTime start = 100 * kNanosPerSecond;
  meter.begin(start);
  // 5 s of a -20 dBFS tone, then 25 s of digital silence.
  feed(meter, 0.1 * std::sqrt(2.0), start, start + 5 * kNanosPerSecond);
  TrackLevel level = meter.read(start + 5 * kNanosPerSecond);
  ASSERT_TRUE(level.dbfs);
  EXPECT_NEAR(*level.dbfs, -20.0, 0.05);
  EXPECT_EQ(level.seconds_silent, 0);

  feed(meter, 0.0, start + 5 * kNanosPerSecond, start + 30 * kNanosPerSecond);
  level = meter.read(start + 30 * kNanosPerSecond);
  ASSERT_TRUE(level.dbfs);
  EXPECT_EQ(*level.dbfs, kFloorDbfs);
  // The tone's last block ended 8 ms before the 5 s mark: 25.008 s of silence.
  EXPECT_EQ(level.seconds_silent, 25);

  // Quiet but not silent: -70 dBFS still counts as silence, -50 dBFS does not.
  feed(meter, 0.000316227766 * std::sqrt(2.0), start + 30 * kNanosPerSecond,
       start + 32 * kNanosPerSecond);
  level = meter.read(start + 32 * kNanosPerSecond);
  EXPECT_NEAR(*level.dbfs, -70.0, 0.05);
  EXPECT_EQ(level.seconds_silent, 27);
  feed(meter, 0.00316227766 * std::sqrt(2.0), start + 32 * kNanosPerSecond,
       start + 33 * kNanosPerSecond);
  level = meter.read(start + 33 * kNanosPerSecond);
  EXPECT_NEAR(*level.dbfs, -50.0, 0.05);
  EXPECT_EQ(level.seconds_silent, 0);
}

TEST(LevelMeter, WindowMixesTheRecentBlocksOnly) {
  LevelMeter meter;
  meter.begin(0);
  // 1 s of full scale, then 200 ms of zeros: half of the 400 ms window is loud, so the
  // level is 3 dB under the tone's (-3.01 - 3.01).
  feed(meter, 1.0, 0, kNanosPerSecond);
  const MediaTime loud_end =
      (kNanosPerSecond / (1024 * kNanosPerSecond / kRate)) * (1024 * kNanosPerSecond / kRate);
  feed(meter, 0.0, loud_end, loud_end + 200 * kMs + 10 * kMs);
  const TrackLevel level = meter.read(loud_end + 200 * kMs);
  ASSERT_TRUE(level.dbfs);
  EXPECT_NEAR(*level.dbfs, -6.02, 0.5);

  // A source that stops delivering leaves silence in the file: the floor, not the last
  // level, once its blocks have left the window.
  EXPECT_EQ(*meter.read(loud_end + 2 * kNanosPerSecond).dbfs, kFloorDbfs);
}

TEST(LevelsReply, FormatsLevelsSecondsAndNone) {
  TrackLevel system{-23.54, 0};
  TrackLevel microphone{std::nullopt, 12};
  EXPECT_EQ(format_levels_reply(system, microphone),
            "LEVELS system=-23.5 microphone=none silent_system=0 silent_microphone=12");
  EXPECT_EQ(format_levels_reply({}, {}),
            "LEVELS system=none microphone=none silent_system=none silent_microphone=none");
  EXPECT_EQ(format_levels_reply({kFloorDbfs, 3}, {-3.0103, 0}),
            "LEVELS system=-120.0 microphone=-3.0 silent_system=3 silent_microphone=0");
}

}  // namespace
}  // namespace vantiro::recorder
