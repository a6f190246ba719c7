// The Linux converter and writer on their own: real FFmpeg, synthetic input, no display
// or sound server needed.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <thread>

#include "capture/frame_pool.hpp"
#include "ffmpeg/ffmpeg_writer.hpp"
#include "ffmpeg/swr_converter.hpp"
#include "posix/monotonic_clock.hpp"
#include "test_support.hpp"

namespace vantiro::recorder::linux_platform {
namespace {

using recorder::testing::decode_errors;
using recorder::testing::number;
using recorder::testing::probe_streams;
using recorder::testing::run_command;
using recorder::testing::shell_quoted;
using recorder::testing::TempDir;

TEST(SwrConverter, ConvertsMono44kToPlanarStereo48kOncePerBuffer) {
  const AudioFormat mic{44100, 1, false};
  const AudioFormat target{48000, 2, true};
  auto converter = SwrConverter::create(mic, target);
  ASSERT_TRUE(converter);

  std::uint32_t total = 0;
  for (int i = 0; i < 10; ++i) {
    AudioBuffer input(mic, 4410);
    input.frame_length = 4410;
    for (std::uint32_t n = 0; n < 4410; ++n)
      input.samples[n] = static_cast<float>(std::sin((i * 4410 + n) * 2 * M_PI * 440 / 44100));
    AudioBuffer output(target, 4800);
    ASSERT_TRUE(converter->convert(input, output));
    EXPECT_LE(output.frame_length, 4800U);
    total += output.frame_length;
  }
  // One second in, one second out, less what the resampler's filter holds back.
  EXPECT_GT(total, 47500U);
  EXPECT_LE(total, 48000U);
}

TEST(SwrConverter, RefusesFormatsItCannotConvert) {
  EXPECT_FALSE(SwrConverter::create(AudioFormat{0, 1, false}, AudioFormat{48000, 2, true}));
  EXPECT_FALSE(SwrConverter::create(AudioFormat{44100, 0, false}, AudioFormat{48000, 2, true}));
}

TEST(FramePool, HandsOutAtMostItsDepth) {
  FramePool pool(1280, 720, 2);
  auto a = pool.acquire();
  auto b = pool.acquire();
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(pool.acquire());
  a.reset();
  EXPECT_TRUE(pool.acquire());
}

// A short recording written straight into the writer: screen frames every 1/15 s, system
// audio from the start and the microphone from one second on.
class WriterFile : public ::testing::Test {
 protected:
  static constexpr MediaTime kFrame = kNanosPerSecond / 15;

  static std::vector<MediaTime> every_frame_for_two_seconds() {
    std::vector<MediaTime> times;
    for (int i = 0; i < 30; ++i)
      times.push_back(i * kFrame);
    return times;
  }

  void write(int picture_height, MediaTime mic_delay, const std::vector<MediaTime>& frame_times) {
    auto made = FfmpegWriter::create(path_);
    ASSERT_TRUE(made) << made.error();
    auto writer = std::move(*made);
    auto video = writer->add_video_input(make_video_settings(picture_height));
    auto system_audio = writer->add_audio_input(make_audio_settings());
    auto mic = writer->add_audio_input(make_audio_settings());
    ASSERT_TRUE(video && system_audio && mic);
    ASSERT_TRUE(writer->start_writing()) << writer->error().value_or("");
    // Far enough ahead that the still-screen key frames never come due during the test.
    const MediaTime start = monotonic_now() + 600 * kNanosPerSecond;
    writer->start_session(start);

    FramePool pool(kVideoWidth, picture_height, 5);
    const auto append = [](WriterInput& input, const SampleBuffer& buffer) {
      while (!input.ready_for_more_media_data())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      input.append(buffer);
    };
    for (std::size_t i = 0; i < frame_times.size(); ++i) {
      SampleBuffer frame;
      frame.presentation_time = start + frame_times[i];
      std::shared_ptr<PixelBuffer> picture;
      while (!(picture = pool.acquire()))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::fill(picture->data.begin(), picture->data.end(), static_cast<std::uint8_t>(16 + i * 7));
      frame.picture = std::move(picture);
      append(**video, frame);
    }
    const auto block = [](bool planar, float value) {
      auto audio = std::make_shared<AudioBuffer>(AudioFormat{48000, 2, planar}, 1024);
      audio->frame_length = 1024;
      for (std::size_t n = 0; n < audio->samples.size(); ++n)
        audio->samples[n] = (n % 40 < 20) ? value : -value;
      return audio;
    };
    for (int i = 0; i < 94; ++i) {  // 2 s
      SampleBuffer sound;
      sound.presentation_time = start + i * 1024 * kNanosPerSecond / 48000;
      sound.audio = block(false, 0.3F);
      append(**system_audio, sound);
      if (sound.presentation_time - start >= mic_delay) {
        sound.audio = block(true, 0.2F);
        append(**mic, sound);
      }
    }
    for (auto* input : {&*video, &*system_audio, &*mic})
      (*input)->mark_as_finished();
    writer->finish_writing();
    EXPECT_EQ(writer->status(), WriterStatus::kCompleted);
  }

  TempDir dir_;
  std::string path_ = dir_.file("writer test.mp4");
};

TEST_F(WriterFile, HoldsThreeTracksInOrderWithTheFixedFormats) {
  write(831, kNanosPerSecond, every_frame_for_two_seconds());
  const auto streams = probe_streams(path_);
  ASSERT_EQ(streams.size(), 3U);
  EXPECT_EQ(streams[0]["codec_name"], "h264");
  EXPECT_EQ(streams[0]["profile"], "High");
  EXPECT_EQ(streams[0]["width"], 1280);
  EXPECT_EQ(streams[0]["height"], 830);  // 831 rounded down to even
  EXPECT_EQ(streams[0]["pix_fmt"], "yuv420p");
  for (int i : {1, 2}) {
    EXPECT_EQ(streams[i]["codec_name"], "aac") << i;
    EXPECT_EQ(streams[i]["sample_rate"], "48000") << i;
    EXPECT_EQ(streams[i]["channels"], 2) << i;
  }
  // The microphone began a second into the movie, and stays there.
  EXPECT_NEAR(number(streams[2]["start_time"]) - number(streams[1]["start_time"]), 1.0, 0.03);
  EXPECT_EQ(decode_errors(path_), "");
}

TEST_F(WriterFile, IsWrittenInFragmentsWithKeyFramesAtMostTwoSecondsApart) {
  // A mostly still screen: few frames, far apart.
  write(720, 0, {0, kNanosPerSecond / 2, 5 * kNanosPerSecond / 2, 3 * kNanosPerSecond});
  const auto moof = run_command("grep -ac moof " + recorder::testing::shell_quoted(path_));
  EXPECT_NE(moof.output, "0\n");
  const auto packets = run_command(
      "ffprobe -v error -select_streams v -show_entries packet=pts_time,flags -of csv=p=0 " +
      recorder::testing::shell_quoted(path_));
  // Key frames at 0 s and at 2.5 s, the first frame 2 s or more after the last key frame.
  EXPECT_EQ(packets.output, "0.000000,K_\n0.500000,__\n2.500000,K_\n3.000000,__\n");
  EXPECT_EQ(decode_errors(path_), "");
}

TEST_F(WriterFile, KeepsFramesAtLeastOneFifteenthOfASecondApart) {
  // 60 ms apart, a little closer than 15 frames a second allow.
  const MediaTime ms = kNanosPerSecond / 1000;
  write(720, 0, {0, 60 * ms, 120 * ms, 500 * ms});
  const auto packets =
      run_command("ffprobe -v error -select_streams v -show_entries packet=pts -of csv=p=0 " +
                  recorder::testing::shell_quoted(path_));
  EXPECT_EQ(packets.output, "0\n6000\n12000\n45000\n");
  EXPECT_EQ(decode_errors(path_), "");
}

// Sources that deliver nothing at all: the tracks fill in on their own (black, silence),
// so the header and the first fragments reach the disk while the recording runs.
TEST_F(WriterFile, IsWrittenWhileRecordingEvenWhenNoSourceDelivers) {
  auto made = FfmpegWriter::create(path_);
  ASSERT_TRUE(made) << made.error();
  auto writer = std::move(*made);
  auto video = writer->add_video_input(make_video_settings(720));
  auto system_audio = writer->add_audio_input(make_audio_settings());
  auto mic = writer->add_audio_input(make_audio_settings());
  ASSERT_TRUE(video && system_audio && mic);
  ASSERT_TRUE(writer->start_writing()) << writer->error().value_or("");
  // The movie began 3 s ago, and nothing has come since.
  writer->start_session(monotonic_now() - 3 * kNanosPerSecond);

  bool on_disk = false;
  for (int i = 0; i < 100 && !on_disk; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::error_code ec;
    on_disk = std::filesystem::file_size(path_, ec) > 0 && !ec;
  }
  EXPECT_TRUE(on_disk) << "nothing on the disk 5 s into a recording";
  for (auto* input : {&*video, &*system_audio, &*mic})
    (*input)->mark_as_finished();
  writer->finish_writing();
  EXPECT_EQ(writer->status(), WriterStatus::kCompleted);

  const auto streams = probe_streams(path_);
  ASSERT_EQ(streams.size(), 3U);
  const auto packets =
      run_command("ffprobe -v error -select_streams v -show_entries packet=pts,flags -of csv=p=0 " +
                  shell_quoted(path_));
  EXPECT_EQ(packets.output.substr(0, 5), "0,K_\n") << "black from the start";
  for (int i : {1, 2})
    EXPECT_GE(number(streams[i]["duration"]), 2.9) << "silence to the end, track " << i;
  EXPECT_EQ(decode_errors(path_), "");
}

TEST_F(WriterFile, KeepsAFirstPictureTakenJustBeforeTheMovieBegan) {
  // An audio block opened the movie 30 ms after the screen's first picture, and the
  // screen then stayed still: that picture is the video, from the movie's start.
  const MediaTime ms = kNanosPerSecond / 1000;
  write(720, 0, {-30 * ms});
  const auto packets =
      run_command("ffprobe -v error -select_streams v -show_entries packet=pts,flags -of csv=p=0 " +
                  recorder::testing::shell_quoted(path_));
  EXPECT_EQ(packets.output, "0,K_\n");
  EXPECT_EQ(decode_errors(path_), "");
}

struct PacketTimes {
  long long pts = 0;
  long long dts = 0;
};

// The video packets' times in the track's ticks, in file order.
std::vector<PacketTimes> video_packet_times(const std::string& path) {
  const auto listed =
      run_command("ffprobe -v error -select_streams v -show_entries packet=pts,dts -of csv=p=0 " +
                  shell_quoted(path));
  std::vector<PacketTimes> times;
  std::istringstream lines(listed.output);
  PacketTimes packet;
  char comma = 0;
  while (lines >> packet.pts >> comma >> packet.dts)
    times.push_back(packet);
  return times;
}

TEST_F(WriterFile, MovesFramesThatRepeatOrGoBackInTimeAfterTheFrameBefore) {
  // Two frames at one time, one before the frame ahead of it: what a repeated key frame
  // meeting a new picture, or a clock read late, hands the writer.
  const MediaTime ms = kNanosPerSecond / 1000;
  write(720, 0, {0, 0, 10 * ms, 50 * ms, 40 * ms, 200 * ms, 200 * ms, 1000 * ms, 990 * ms});
  const auto times = video_packet_times(path_);
  ASSERT_EQ(times.size(), 9U);
  const long long frame_ticks = 90000 / 15;
  for (std::size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i].pts - times[i - 1].pts, frame_ticks) << "packet " << i;
    EXPECT_GT(times[i].dts, times[i - 1].dts) << "packet " << i;
  }
  EXPECT_EQ(times.back().pts, 96000);  // 1 s, then one frame on
  EXPECT_EQ(decode_errors(path_), "");
}

TEST_F(WriterFile, DecodesWithoutErrorsWhenTheFrameRateChanges) {
  // A screen that changes slowly at first (7.5 frames a second), then quickly (15).
  // Re-timed onto a constant rate guessed from the first frames, two of the later ones
  // would share each tick; the file itself is sound, and the check must say so.
  std::vector<MediaTime> times;
  for (int i = 0; i < 20; ++i)
    times.push_back(i * 2 * kFrame);
  for (int i = 0; i < 40; ++i)
    times.push_back((40 + i) * kFrame);
  write(720, 0, times);
  ASSERT_EQ(video_packet_times(path_).size(), times.size());
  EXPECT_EQ(decode_errors(path_), "");
}

// The decoding check the recordings are held to: it must still see video frames that
// share a time or go back in time. The bad files are a good one with the video packets'
// times rewritten (Matroska, whose writer lets equal times through).
TEST_F(WriterFile, DecodeCheckReportsFramesThatShareATimeOrGoBack) {
  write(720, 0, every_frame_for_two_seconds());
  ASSERT_EQ(decode_errors(path_), "");
  const std::string bad = dir_.file("bad times.mkv");
  for (const std::string retime : {
           // the sixth frame at the fifth one's time
           "setts=ts=if(eq(N\\,5)\\,PREV_INPTS\\,PTS)",
           // the sixth frame 1 ms before the fifth one (the track counts milliseconds;
           // decoding times moved 1 s back so that they stay in order and ahead of the
           // presentation times)
           "setts=pts=if(eq(N\\,5)\\,PREV_INPTS-1\\,PTS):dts=DTS-1000",
       }) {
    std::filesystem::remove(bad);
    run_command("ffmpeg -nostdin -v error -i " + shell_quoted(path_) + " -map 0:v -c copy -bsf:v " +
                shell_quoted(retime) + " " + shell_quoted(bad));
    ASSERT_TRUE(std::filesystem::exists(bad)) << retime;
    EXPECT_NE(decode_errors(bad).find("monotonically increasing dts"), std::string::npos) << retime;
  }
}

}  // namespace
}  // namespace vantiro::recorder::linux_platform
