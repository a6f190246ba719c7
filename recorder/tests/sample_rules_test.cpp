// Which captured buffers reach the file, and when the movie's time line begins.
#include <gtest/gtest.h>

#include "fakes.hpp"
#include "recorder.hpp"

namespace vantiro::recorder {
namespace {

using testing::FakePlatform;

// Feeds hand-made buffers to a started Recorder on a fake platform and checks what reaches the
// writer. Every buffer enters through on_sample_buffer, and the tests read the result from the
// lists the fake writer keeps: the session starts and the buffers appended to each input. A buffer
// has to be ready, and the writer must not have failed, before it can begin the session. After
// that the frame's status and the input's readiness decide whether it is appended, so a buffer can
// set the start of the time line without being written.
class SampleRules : public ::testing::Test {
 protected:
  // A failed start ends SetUp at the assertion, and GoogleTest then skips the test body, so no
  // test runs with writer_ still null.
  void SetUp() override {
    recorder_ = Recorder::create(platform_);
    ASSERT_TRUE(recorder_->start("/tmp/vantiro-sample-rules.mp4"));
    writer_ = platform_.writer;
  }

  // The status is a plain integer rather than a FrameStatus, so a test can pass a bare number such
  // as 42, or no status at all.
  static SampleBuffer frame(MediaTime time, std::optional<std::int64_t> status) {
    SampleBuffer buffer;
    buffer.presentation_time = time;
    buffer.frame_status = status;
    buffer.picture = std::make_shared<PixelBuffer>(1280, 800);
    return buffer;
  }
  static SampleBuffer audio(MediaTime time) {
    SampleBuffer buffer;
    buffer.presentation_time = time;
    buffer.audio = std::make_shared<AudioBuffer>(AudioFormat{48000, 2, false}, 1024);
    return buffer;
  }

  // Declared before recorder_ and so destroyed after it: the recorder was created on this
  // platform.
  FakePlatform platform_;
  std::shared_ptr<Recorder> recorder_;
  // Not owned; copied from the platform once start() has succeeded.
  testing::FakeWriter* writer_ = nullptr;
};

TEST_F(SampleRules, AnIdleFirstFrameStartsTheMovieButIsNotWritten) {
  recorder_->on_sample_buffer(frame(100, static_cast<std::int64_t>(FrameStatus::kIdle)),
                              StreamOutputType::kScreen);
  recorder_->on_sample_buffer(audio(150), StreamOutputType::kAudio);
  recorder_->on_sample_buffer(frame(200, 0), StreamOutputType::kScreen);

  // One start, at the idle frame's 100: neither the sound at 150 nor the complete frame at 200
  // begins the session again. The sound is kept although no picture has been written yet.
  EXPECT_EQ(writer_->session_starts, std::vector<MediaTime>{100});
  EXPECT_TRUE(recorder_->session_started());
  ASSERT_EQ(writer_->video->appended.size(), 1U);
  EXPECT_EQ(writer_->video->appended[0].presentation_time, 200);
  ASSERT_EQ(writer_->system_audio->appended.size(), 1U);
  EXPECT_EQ(writer_->system_audio->appended[0].presentation_time, 150);
  EXPECT_TRUE(writer_->mic->appended.empty());
}

TEST_F(SampleRules, OnlyCompleteFramesOrFramesWithoutStatusAreWritten) {
  struct Case {
    std::optional<std::int64_t> status;
    bool written;
  };
  // Only no status and 0 pass. An unfamiliar number such as 42 is dropped like the others, not
  // treated as a missing status.
  const std::vector<Case> cases = {{std::nullopt, true}, {0, true},  {1, false}, {2, false},
                                   {3, false},           {4, false}, {5, false}, {42, false}};
  // Raised before each frame, so the first one is at 1001 and no two share a time.
  MediaTime time = 1000;
  for (const auto& c : cases) {
    // The list grows over the whole loop, so each case is judged by the difference: after the two
    // written cases it holds 2, and status 1 must leave it at 2.
    const std::size_t before = writer_->video->appended.size();
    recorder_->on_sample_buffer(frame(++time, c.status), StreamOutputType::kScreen);
    EXPECT_EQ(writer_->video->appended.size() - before, c.written ? 1U : 0U)
        << "status " << (c.status ? std::to_string(*c.status) : "none");
  }
}

TEST_F(SampleRules, BuffersNotReadyOrBeforeWritingAreDroppedWithoutStartingTheMovie) {
  // Sent while the writer is still healthy, so data_ready alone can be the reason for the drop.
  SampleBuffer not_ready = audio(10);
  not_ready.data_ready = false;
  recorder_->on_sample_buffer(not_ready, StreamOutputType::kAudio);
  EXPECT_TRUE(writer_->session_starts.empty());

  // The frame that follows is ready and complete, which leaves the writer's status as the only
  // thing that can stop it.
  writer_->status_value = WriterStatus::kFailed;
  recorder_->on_sample_buffer(frame(20, 0), StreamOutputType::kScreen);
  EXPECT_TRUE(writer_->session_starts.empty());
  EXPECT_FALSE(recorder_->session_started());
  EXPECT_TRUE(writer_->video->appended.empty());
  EXPECT_TRUE(writer_->system_audio->appended.empty());
}

TEST_F(SampleRules, AnInputThatCannotTakeMoreLosesTheBuffer) {
  writer_->video->ready = false;
  writer_->system_audio->ready = false;
  recorder_->on_sample_buffer(frame(10, 0), StreamOutputType::kScreen);
  recorder_->on_sample_buffer(audio(20), StreamOutputType::kAudio);
  EXPECT_TRUE(writer_->video->appended.empty());
  EXPECT_TRUE(writer_->system_audio->appended.empty());

  // Only the picture input opens again. The one appended frame is that of 30, which shows the
  // frame of 10 was not held back for later.
  writer_->video->ready = true;
  recorder_->on_sample_buffer(frame(30, 0), StreamOutputType::kScreen);
  ASSERT_EQ(writer_->video->appended.size(), 1U);
  EXPECT_EQ(writer_->video->appended[0].presentation_time, 30);
  // The movie began with the first buffer that passed, even though it was lost.
  EXPECT_EQ(writer_->session_starts, std::vector<MediaTime>{10});
}

// The buffer is ordinary sound; only its output type differs from the ones written above. It must
// not reach even the writer's mic input.
TEST_F(SampleRules, OtherOutputTypesAreDropped) {
  recorder_->on_sample_buffer(audio(10), StreamOutputType::kMicrophone);
  EXPECT_TRUE(writer_->system_audio->appended.empty());
  EXPECT_TRUE(writer_->mic->appended.empty());
  EXPECT_TRUE(writer_->video->appended.empty());
}

}  // namespace
}  // namespace vantiro::recorder
