// The microphone over a long recording, with the real converter: whatever the device's
// rate, the converted sound keeps pace with the clock, and nothing stays behind at the end.
#include <gtest/gtest.h>

#include <cmath>

#include "audio_timeline.hpp"
#include "fakes.hpp"
#include "ffmpeg/swr_converter.hpp"
#include "mic_feed.hpp"

namespace vantiro::recorder {
namespace {

// Places what it gets on a track by its stamps, as the writer does, and keeps count.
class PlacingInput final : public WriterInput {
 public:
  bool ready_for_more_media_data() const override { return true; }
  void append(const SampleBuffer& buffer) override {
    const std::uint32_t frames = buffer.audio->frame_length;
    const AudioPlacement placed = timeline.place(buffer.presentation_time, frames);
    silence_frames += placed.silence_frames;
    cut_frames += placed.skip_frames;
    total_frames += frames;
  }
  void mark_as_finished() override {}

  AudioTimeline timeline{kSampleRateHz, 80'000'000};
  std::int64_t total_frames = 0;
  std::int64_t silence_frames = 0;
  std::int64_t cut_frames = 0;
};

class Recording final : public MicTarget {
 public:
  Recording() : writer_("/dev/null", log_) { writer_.status_value = WriterStatus::kWriting; }
  Writer* writer() const override { return const_cast<testing::FakeWriter*>(&writer_); }
  WriterInput* mic_input() const override { return const_cast<PlacingInput*>(&input); }
  bool session_started() const override { return true; }

  PlacingInput input;

 private:
  testing::CallLog log_;
  testing::FakeWriter writer_;
};

TEST(MicDrift, TenMinutesAtAnyRateComeOutAsLongAsTheyWentIn) {
  constexpr int kSeconds = 600;
  for (const int rate : {44100, 22050, 16000}) {
    SCOPED_TRACE(rate);
    const AudioFormat device{rate, 1, false};
    const AudioFormat target = standard_format(kSampleRateHz, kChannels);
    std::shared_ptr<AudioConverter> converter =
        linux_platform::SwrConverter::create(device, target);
    ASSERT_TRUE(converter);
    auto recording = std::make_shared<Recording>();
    const MicTap tap{recording, converter, target, device};

    AudioBuffer block(device, kMicTapFrames);
    block.frame_length = kMicTapFrames;
    const std::int64_t blocks = static_cast<std::int64_t>(rate) * kSeconds / kMicTapFrames;
    for (std::int64_t b = 0; b < blocks; ++b) {
      const std::int64_t first = b * kMicTapFrames;
      for (std::uint32_t n = 0; n < kMicTapFrames; ++n)
        block.samples[n] =
            static_cast<float>(0.3 * std::sin(2 * M_PI * 440.0 * (first + n) / rate));
      tap.handle(block, first * kNanosPerSecond / rate);
    }
    tap.flush();

    const PlacingInput& track = recording->input;
    const double expected = static_cast<double>(blocks) * kMicTapFrames * kSampleRateHz / rate;
    EXPECT_NEAR(static_cast<double>(track.total_frames), expected, kMicTapFrames);
    // The track never fell so far behind its stamps that silence went in or sound was cut.
    EXPECT_EQ(track.silence_frames, 0);
    EXPECT_EQ(track.cut_frames, 0);
  }
}

}  // namespace
}  // namespace vantiro::recorder
