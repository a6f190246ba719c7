// The microphone feed: what is converted, how much room the conversion gets, how it is
// stamped, and what is never written.
#include <gtest/gtest.h>

#include "fakes.hpp"
#include "mic_feed.hpp"
#include "recorder.hpp"

namespace vantiro::recorder {
namespace {

using testing::FakePlatform;

// The capacity is frames * output rate / input rate, raised to 1024 if smaller: 441 * 48000 /
// 44100 is 480, so 1024 is returned.
TEST(MicCapacity, MakesRoomForTheConvertedFramesButAtLeastOneTapBuffer) {
  EXPECT_EQ(output_capacity(4410, 44100, 48000), 4800U);
  EXPECT_EQ(output_capacity(441, 44100, 48000), 1024U);
  EXPECT_EQ(output_capacity(4800, 48000, 48000), 4800U);
  EXPECT_EQ(output_capacity(1000, 48000, 48000), 1024U);
  // Truncated toward zero: 1103 frames at 44.1 kHz are 1200.544 at 48 kHz.
  EXPECT_EQ(output_capacity(1103, 44100, 48000), 1200U);
}

class MicFeedTest : public ::testing::Test {
 protected:
  // A failed ASSERT here leaves only this helper, not the test that called it.
  void start() {
    recorder_ = Recorder::create(platform_);
    ASSERT_TRUE(recorder_->start("/tmp/vantiro-mic-feed.mp4"));
    ASSERT_NE(platform_.engine, nullptr);
    ASSERT_TRUE(platform_.engine->tap);
  }
  // Calls the tap directly on the test's thread, so its effects can be checked as soon as this
  // returns.
  void capture(std::uint32_t frames, MediaTime first_frame_time = 0) {
    AudioBuffer buffer(platform_.mic_format, frames);
    buffer.frame_length = frames;
    platform_.engine->tap(buffer, first_frame_time);
  }
  // One screen frame is enough to open the movie; until then the tap's buffers are dropped.
  void start_session() {
    SampleBuffer frame;
    frame.presentation_time = 1;
    recorder_->on_sample_buffer(frame, StreamOutputType::kScreen);
  }
  // Valid only after start(), when the platform has a writer.
  testing::FakeInput& mic() { return *platform_.writer->mic; }

  // Declared before the recorder made from it, so it is destroyed after it.
  FakePlatform platform_;
  std::shared_ptr<Recorder> recorder_;
};

TEST_F(MicFeedTest, NothingIsWrittenBeforeTheMovieStarts) {
  start();
  capture(4410);
  EXPECT_TRUE(mic().appended.empty());
  // The buffer is dropped before conversion, not merely before the append.
  EXPECT_TRUE(platform_.converter->capacities.empty());
}

TEST_F(MicFeedTest, ConvertedBuffersAreStampedWithTheTimeTheirSoundWasCaptured) {
  start();
  start_session();
  // Two buffers read in one go, long after they were captured: their stamps follow the
  // capture, not the moment of reading or converting.
  const MediaTime captured = platform_.clock - 200'000'000;
  capture(4410, captured);
  // 4410 frames at 44.1 kHz last 100 ms, so this buffer follows the first without a gap.
  capture(441, captured + 100'000'000);

  ASSERT_EQ(mic().appended.size(), 2U);
  EXPECT_EQ(platform_.converter->capacities, (std::vector<std::uint32_t>{4800, 1024}));
  const SampleBuffer& first = mic().appended[0];
  EXPECT_EQ(first.presentation_time, captured);
  ASSERT_TRUE(first.audio);
  EXPECT_EQ(first.audio->format, (AudioFormat{48000, 2, true}));
  EXPECT_EQ(first.audio->frame_length, 4800U);
  // The capacity was 1024, but only the 480 frames converted from 441 count as sound.
  EXPECT_EQ(mic().appended[1].audio->frame_length, 480U);
  EXPECT_EQ(mic().appended[1].presentation_time, captured + 100'000'000);
}

TEST_F(MicFeedTest, LostBuffersDoNotStopTheRecording) {
  start();
  start_session();
  platform_.converter->fails = true;
  capture(1024);
  EXPECT_TRUE(mic().appended.empty());

  platform_.converter->fails = false;
  mic().ready = false;
  capture(1024);
  EXPECT_TRUE(mic().appended.empty());

  mic().ready = true;
  capture(1024);
  // Exactly one: the two lost buffers were not held back and delivered later.
  EXPECT_EQ(mic().appended.size(), 1U);
}

TEST_F(MicFeedTest, AnInputThatCannotBeConvertedLeavesTheTrackEmpty) {
  // Set ahead of start(), which must still succeed and install a tap.
  platform_.converter_available = false;
  start();
  start_session();
  capture(1024);
  EXPECT_TRUE(mic().appended.empty());
  EXPECT_EQ(platform_.writer->status(), WriterStatus::kWriting);
}

TEST_F(MicFeedTest, AWriterThatStoppedWritingGetsNothing) {
  start();
  start_session();
  // The session is open and the input unchanged, so the writer's status alone has to stop the
  // append.
  platform_.writer->status_value = WriterStatus::kFailed;
  capture(1024);
  EXPECT_TRUE(mic().appended.empty());
}

TEST_F(MicFeedTest, ATapThatOutlivesItsRecordingDoesNothing) {
  start();
  start_session();
  // A copy, because the engine's own tap goes away with the engine.
  auto tap = platform_.engine->tap;
  auto* input = &mic();
  // Keeps the input alive past the reset, so that `input` can still be read at the end.
  auto keep_writer_input = platform_.writer->mic;
  recorder_.reset();  // the recorder and its engine are gone; the tap's copy remains
  // Built by hand, since capture() would go through the engine that is gone.
  AudioBuffer buffer(platform_.mic_format, 1024);
  buffer.frame_length = 1024;
  tap(buffer, 0);
  EXPECT_TRUE(input->appended.empty());
}

}  // namespace
}  // namespace vantiro::recorder
