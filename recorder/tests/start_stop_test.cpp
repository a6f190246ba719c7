// The recorder's start and stop sequences against fake capture, writer and microphone:
// the order of the steps, the fixed settings they pass, and what each failure leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fakes.hpp"
#include "recorder.hpp"
#include "test_support.hpp"

namespace vantiro::recorder {
namespace {

using testing::FakePlatform;
using testing::TempDir;

// The height is what a width of 1280 leaves at the same aspect: 900 * 1280 / 1440 is exactly 800.
TEST(Settings, ScaledHeightKeepsTheAspectAndTruncates) {
  EXPECT_EQ(scaled_height(1440, 900), 800);
  EXPECT_EQ(scaled_height(1920, 1080), 720);
  EXPECT_EQ(scaled_height(1512, 982), 831);
  // This row tells truncation from rounding: 1440 * 1280 / 3440 is about 535.8, which rounding
  // would turn into 536.
  EXPECT_EQ(scaled_height(3440, 1440), 535);
  // H.264 in 4:2:0 takes even heights only.
  EXPECT_EQ(encoded_height(831), 830);
  // A height that is already even passes through unchanged.
  EXPECT_EQ(encoded_height(720), 720);
}

TEST(RecorderStart, RunsEveryStepInOrderWithTheFixedSettings) {
  TempDir dir;
  FakePlatform platform;
  auto recorder = Recorder::create(platform);
  const std::string path = dir.file("rec.mp4");
  ASSERT_TRUE(recorder->start(path));

  const testing::CallLog expected = {
      "displays",
      "make_writer " + path,
      "writer.add_video 1280x800",
      "writer.add_audio 48000/2/96000",
      "writer.add_audio 48000/2/96000",
      "writer.start_writing",
      "make_stream main",
      "stream.add_output 0",
      "stream.add_output 1",
      "stream.start",
      "engine.input_format",
      "make_converter",
      "engine.install_tap 1024",
      "engine.start",
  };
  // The whole lists are compared, so an extra, missing or swapped call fails as much as a wrong
  // setting inside an entry.
  EXPECT_EQ(platform.log, expected);

  const StreamConfiguration& config = platform.stream_config;
  EXPECT_EQ(config.width, 1280);
  EXPECT_EQ(config.height, 800);
  // A fifteenth of a second between frames, so the stream is asked for at most 15 frames a second.
  EXPECT_EQ(config.minimum_frame_interval, kNanosPerSecond / 15);
  EXPECT_EQ(config.queue_depth, 5);
  EXPECT_TRUE(config.shows_cursor);
  EXPECT_TRUE(config.captures_audio);
  EXPECT_EQ(config.sample_rate_hz, 48000);
  EXPECT_EQ(config.channel_count, 2);

  const VideoSettings& video = platform.writer->video_settings;
  EXPECT_EQ(video.average_bit_rate, 500000);
  // Counted in frames: at the full 15 a second, 30 frames are 2 s.
  EXPECT_EQ(video.max_key_frame_interval, 30);
  EXPECT_EQ(platform.converter_target, (AudioFormat{48000, 2, true}));
}

TEST(RecorderStart, ReplacesAFileAlreadyThereAndResolvesRelativePaths) {
  TempDir dir;
  const std::string path = dir.file("old.mp4");
  std::ofstream(path) << "an old recording";
  // The current folder belongs to the whole process, so it is kept here and put back after the
  // start.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(path).parent_path());

  FakePlatform platform;
  auto recorder = Recorder::create(platform);
  const Status started = recorder->start("old.mp4");
  // Put back before the first assertion: a failing ASSERT_TRUE returns at once and would leave
  // later tests in a folder that TempDir deletes.
  std::filesystem::current_path(previous);

  ASSERT_TRUE(started);
  // The old file is gone once start returns, and with the fake writer no new one has taken its
  // place.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(platform.writer->output_path(), path);
}

TEST(RecorderStart, NeverRemovesAFolderAtThePath) {
  TempDir dir;
  const std::string path = dir.file("folder.mp4");
  // The folder is empty, and std::filesystem::remove deletes an empty folder as readily as a file,
  // so a start that removed whatever it found would fail this test.
  std::filesystem::create_directory(path);
  FakePlatform platform;
  auto recorder = Recorder::create(platform);
  ASSERT_TRUE(recorder->start(path));
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

struct FailureCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything; they change
  // only the platform they are given.
  void (*arrange)(FakePlatform&);
  std::string error;
  std::string last_step;  // the last call the recorder made
};

TEST(RecorderStart, FailsWithTheFailingStepsText) {
  const std::vector<FailureCase> cases = {
      {"displays cannot be listed",
       [](FakePlatform& p) { p.displays_error = "cannot open X display \":9\""; },
       "cannot open X display \":9\"", "displays"},
      {"no display", [](FakePlatform& p) { p.display_list.clear(); }, "No display", "displays"},
      {"writer cannot be made",
       [](FakePlatform& p) { p.writer_error = "cannot make an MP4 writer"; },
       "cannot make an MP4 writer", "make_writer"},
      {"writer refuses without a reason", [](FakePlatform& p) { p.writer_starts = false; },
       "writer start failed", "writer.start_writing"},
      {"writer refuses with its reason",
       [](FakePlatform& p) {
         p.writer_starts = false;
         // With a reason set, start returns that text; the case above leaves it unset and gets the
         // general "writer start failed".
         p.writer_start_error = "cannot write /x/a.mp4: No such file or directory";
       },
       "cannot write /x/a.mp4: No such file or directory", "writer.start_writing"},
      {"stream output refused", [](FakePlatform& p) { p.stream_add_output_error = "no output"; },
       "no output", "stream.add_output 0"},
      {"capture does not start",
       [](FakePlatform& p) { p.stream_start_error = "cannot read the screen image"; },
       "cannot read the screen image", "stream.start"},
      {"microphone does not start",
       [](FakePlatform& p) {
         p.engine_start_error = "cannot connect to the sound server: Connection refused";
       },
       "cannot connect to the sound server: Connection refused", "engine.start"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // Each case gets its own platform, because arrange only sets faults and the log must hold a
    // single start.
    FakePlatform platform;
    c.arrange(platform);
    auto recorder = Recorder::create(platform);
    const Status started = recorder->start(dir.file("a.mp4"));
    ASSERT_FALSE(started) << c.name;
    EXPECT_EQ(started.error(), c.error) << c.name;
    ASSERT_FALSE(platform.log.empty()) << c.name;
    // Compared as a prefix, since "make_writer" is logged with a path that differs on each run.
    // The failing step being last also shows that start logs no further call after it.
    EXPECT_EQ(platform.log.back().substr(0, c.last_step.size()), c.last_step) << c.name;
  }
}

TEST(RecorderStop, StopsSourcesBeforeFinishingAndReportsTheFileSize) {
  TempDir dir;
  FakePlatform platform;
  auto recorder = Recorder::create(platform);
  const std::string path = dir.file("rec.mp4");
  ASSERT_TRUE(recorder->start(path));
  // Written after start, which would have removed it, to stand for the finished recording whose
  // bytes stop counts.
  std::ofstream(path) << std::string(12345, 'x');
  // Drops the calls made by start, so the list below holds those of stop alone.
  platform.log.clear();

  EXPECT_EQ(recorder->stop(), 12345);
  // Both sources stop before any track is finished, so no sample can reach a finished track, and
  // the writer closes the file only after all three tracks.
  const testing::CallLog expected = {"engine.stop",          "engine.remove_tap",   "stream.stop",
                                     "video.finish",         "system_audio.finish", "mic.finish",
                                     "writer.finish_writing"};
  EXPECT_EQ(platform.log, expected);
}

TEST(RecorderStop, WithoutAFileReportsZero) {
  TempDir dir;
  FakePlatform platform;
  auto recorder = Recorder::create(platform);
  ASSERT_TRUE(recorder->start(dir.file("never-written.mp4")));
  // A missing file is no error for stop: it gives 0, and the writer is still finished.
  EXPECT_EQ(recorder->stop(), 0);
  EXPECT_EQ(platform.log.back(), "writer.finish_writing");
}

TEST(RecorderStop, NeverStartedTouchesNothing) {
  FakePlatform platform;
  auto recorder = Recorder::create(platform);
  EXPECT_EQ(recorder->stop(), 0);
  // Empty also means that creating a recorder makes no logged call; the work begins with start.
  EXPECT_TRUE(platform.log.empty());
}

TEST(RecorderStream, StoppingByItselfWritesOneDiagnosticLineAndRecordingGoesOn) {
  TempDir dir;
  FakePlatform platform;
  auto recorder = Recorder::create(platform);
  ASSERT_TRUE(recorder->start(dir.file("a.mp4")));
  // The test plays the stream's part here, through the delegate that start handed over.
  platform.stream_delegate->on_stream_stopped("connection to the X server lost");
  EXPECT_EQ(platform.diagnostics,
            std::vector<std::string>{"stream stop err: connection to the X server lost"});
  // Losing the picture does not end the file: the writer stays open until stop, which then runs
  // through to its last step as usual.
  EXPECT_EQ(platform.writer->status(), WriterStatus::kWriting);
  recorder->stop();
  EXPECT_EQ(platform.log.back(), "writer.finish_writing");
}

}  // namespace
}  // namespace vantiro::recorder
