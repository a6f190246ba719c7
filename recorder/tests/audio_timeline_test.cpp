// Placing audio blocks on a track by their clock times.
#include <gtest/gtest.h>

#include "audio_timeline.hpp"

namespace vantiro::recorder {
namespace {

constexpr MediaTime kMs = 1'000'000;

TEST(AudioTimeline, ATrackStartsWhereItsFirstBlockBelongs) {
  AudioTimeline timeline(48000, 80 * kMs);
  const AudioPlacement first = timeline.place(1250 * kMs, 1024);
  EXPECT_EQ(first.start_frame, 60000);
  EXPECT_EQ(first.skip_frames, 0U);
  EXPECT_EQ(first.silence_frames, 0);
  EXPECT_EQ(timeline.end_frame(), 61024);
}

TEST(AudioTimeline, FramesBeforeTheMovieStartAreCut) {
  AudioTimeline timeline(48000, 80 * kMs);
  const AudioPlacement first = timeline.place(-10 * kMs, 1024);
  EXPECT_EQ(first.skip_frames, 480U);
  EXPECT_EQ(first.start_frame, 0);
  EXPECT_EQ(timeline.end_frame(), 544);

  AudioTimeline early(48000, 80 * kMs);
  EXPECT_EQ(early.place(-100 * kMs, 1024).skip_frames, 1024U);
  EXPECT_FALSE(early.end_frame().has_value());
}

TEST(AudioTimeline, JitterWithinTheToleranceJoinsUp) {
  AudioTimeline timeline(48000, 80 * kMs);
  timeline.place(0, 1024);
  // Stamped 30 ms late and then 30 ms early: the blocks still follow each other.
  const AudioPlacement late = timeline.place(51 * kMs, 1024);
  EXPECT_EQ(late.start_frame, 1024);
  EXPECT_EQ(late.silence_frames, 0);
  const AudioPlacement early = timeline.place(12 * kMs, 1024);
  EXPECT_EQ(early.start_frame, 2048);
  EXPECT_EQ(early.skip_frames, 0U);
}

TEST(AudioTimeline, AGapIsFilledWithSilenceAndAnOverlapIsCut) {
  AudioTimeline timeline(48000, 80 * kMs);
  timeline.place(0, 4800);  // ends at 100 ms
  const AudioPlacement gap = timeline.place(600 * kMs, 4800);
  EXPECT_EQ(gap.silence_frames, 24000);
  EXPECT_EQ(gap.start_frame, 28800);
  EXPECT_EQ(timeline.end_frame(), 33600);  // 700 ms

  const AudioPlacement overlap = timeline.place(500 * kMs, 9600);  // 200 ms before the end
  EXPECT_EQ(overlap.skip_frames, 9600U);
  EXPECT_EQ(timeline.end_frame(), 33600);
  const AudioPlacement partly = timeline.place(600 * kMs, 9600);
  EXPECT_EQ(partly.skip_frames, 4800U);
  EXPECT_EQ(partly.start_frame, 33600);
  EXPECT_EQ(timeline.end_frame(), 38400);
}

TEST(AudioTimeline, SilenceKeepsATrackWithoutSoundOnTheTimeLine) {
  // Nothing placed yet: the track starts at the movie's start.
  AudioTimeline empty(48000, 80 * kMs);
  const AudioPlacement first = empty.pad_to(500 * kMs, 0);
  EXPECT_EQ(first.start_frame, 0);
  EXPECT_EQ(first.silence_frames, 24000);
  EXPECT_EQ(empty.end_frame(), 24000);
  // Sound that comes later joins on.
  EXPECT_EQ(empty.place(500 * kMs, 1024).start_frame, 24000);

  AudioTimeline track(48000, 80 * kMs);
  track.place(0, 4800);  // ends at 100 ms
  // Within the gap allowed: nothing.
  EXPECT_EQ(track.pad_to(150 * kMs, 80 * kMs).silence_frames, 0);
  EXPECT_EQ(track.end_frame(), 4800);
  // Beyond it: silence from the track's end.
  const AudioPlacement gap = track.pad_to(1100 * kMs, 80 * kMs);
  EXPECT_EQ(gap.start_frame, 4800);
  EXPECT_EQ(gap.silence_frames, 48000);
  EXPECT_EQ(track.end_frame(), 52800);
  // Never backwards.
  EXPECT_EQ(track.pad_to(200 * kMs, 0).silence_frames, 0);
  EXPECT_EQ(track.end_frame(), 52800);
}

}  // namespace
}  // namespace vantiro::recorder
