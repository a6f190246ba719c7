// vantiro-recorder as a program. The first tests need nothing; the recordings need the
// private display and sound server of scripts/test-env.sh (VANTIRO_TEST_ENV=1): a screen
// that changes, a tone on the speaker and another on the microphone.
#include <gtest/gtest.h>

// After GoogleTest, whose names Xlib's macros (None, Status) would otherwise rewrite.
#include <X11/Xlib.h>
#undef Status

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "recorder_process.hpp"
#include "test_support.hpp"

namespace vantiro::recorder::testing {
namespace {

using namespace std::chrono_literals;

const std::string kRecorder = VANTIRO_RECORDER_PATH;

TEST(RecorderProgram, StopAsTheFirstLineAnswersDoneWithNothing) {
  RecorderProcess recorder(kRecorder);
  ASSERT_TRUE(recorder.running());
  recorder.write("stop\n");
  EXPECT_EQ(recorder.read_line(5s), "DONE 0 ");
  EXPECT_EQ(recorder.wait(5s), 0);
  EXPECT_EQ(recorder.rest_of_output(), "");
}

TEST(RecorderProgram, EndOfInputBeforeAnyCommandEndsQuietly) {
  RecorderProcess recorder(kRecorder);
  recorder.close_input();
  EXPECT_EQ(recorder.wait(5s), 0);
  EXPECT_EQ(recorder.rest_of_output(), "");
}

TEST(RecorderProgram, AStartThatFailsAnswersErrAndEnds) {
  TempDir dir;
  RecorderProcess recorder(kRecorder, {"DISPLAY"});
  recorder.write("start " + dir.file("a.mp4") + "\nstop\n");
  EXPECT_EQ(recorder.read_line(10s), "ERR cannot open X display: DISPLAY is not set");
  EXPECT_EQ(recorder.wait(5s), 0);
  // The "stop" after it is never read, so never answered.
  EXPECT_EQ(recorder.rest_of_output(), "");
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.mp4")));
}

// Moves a coloured window and the pointer across the virtual display until destroyed.
class ChangingScreen {
 public:
  ChangingScreen()
      : thread_([](std::stop_token stop) {
          Display* display = XOpenDisplay(nullptr);
          if (display == nullptr)
            return;
          const Window root = XDefaultRootWindow(display);
          const Window window = XCreateSimpleWindow(display, root, 0, 0, 640, 480, 0, 0, 0);
          XMapWindow(display, window);
          for (unsigned long i = 0; !stop.stop_requested(); ++i) {
            XSetWindowBackground(display, window, (i * 0x3f7a19UL) & 0xffffffUL);
            XClearWindow(display, window);
            XMoveWindow(display, window, static_cast<int>(i * 37 % 1200),
                        static_cast<int>(i * 23 % 560));
            XWarpPointer(display, None, root, 0, 0, 0, 0, static_cast<int>(i * 53 % 1900),
                         static_cast<int>(i * 31 % 1060));
            XFlush(display);
            std::this_thread::sleep_for(50ms);
          }
          XCloseDisplay(display);
        }) {}

 private:
  std::jthread thread_;
};

// Tones on the speaker (the system's sound) and on the microphone's feed, while it lives.
class Sounds {
 public:
  explicit Sounds(const TempDir& dir) {
    const std::string speaker = dir.file("speaker.wav");
    const std::string mic = dir.file("mic.wav");
    run_command("sox -n -r 48000 -c 2 " + shell_quoted(speaker) + " synth 20 sine 440 vol 0.5");
    run_command("sox -n -r 44100 -c 1 " + shell_quoted(mic) + " synth 20 sine 660 vol 0.5");
    for (const auto& [sink_variable, file] : {std::pair{"VANTIRO_TEST_SPEAKER_SINK", speaker},
                                              std::pair{"VANTIRO_TEST_MIC_SINK", mic}}) {
      const char* sink = std::getenv(sink_variable);
      const auto started = run_command("paplay -d " + std::string(sink != nullptr ? sink : "") +
                                       " " + shell_quoted(file) + " >/dev/null 2>&1 & echo $!");
      if (!started.output.empty())
        players_.push_back(std::stoi(started.output));
    }
  }
  ~Sounds() {
    for (const pid_t player : players_)
      ::kill(player, SIGTERM);
  }

 private:
  std::vector<pid_t> players_;
};

class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("VANTIRO_TEST_ENV") == nullptr)
      GTEST_SKIP() << "needs the virtual display and sound server of scripts/test-env.sh";
    screen_.emplace();
    sounds_.emplace(dir_);
  }

  // Starts a recording of the changing screen and the two tones; the reply must come
  // within the 15 s the desktop waits.
  void start_recording(RecorderProcess& recorder) {
    ASSERT_TRUE(recorder.running());
    recorder.write("start " + path_ + "\n");
    EXPECT_EQ(recorder.read_line(15s), "OK");
  }

  TempDir dir_;
  std::string path_ = dir_.file("my recording.mp4");
  std::optional<ChangingScreen> screen_;
  std::optional<Sounds> sounds_;
};

TEST_F(Recording, HoldsScreenSystemSoundAndMicrophoneAndStopsInTime) {
  RecorderProcess recorder(kRecorder);
  start_recording(recorder);
  std::this_thread::sleep_for(5s);

  const auto stop_sent = std::chrono::steady_clock::now();
  recorder.write("stop\n");
  const auto done = recorder.read_line(10s);
  const auto stop_took = std::chrono::steady_clock::now() - stop_sent;
  ASSERT_TRUE(done.has_value());
  // The desktop kills the recorder 2 s after "stop": the file must be complete by then.
  EXPECT_LT(stop_took, 2s)
      << std::chrono::duration_cast<std::chrono::milliseconds>(stop_took).count() << " ms";
  EXPECT_EQ(recorder.wait(5s), 0);

  ASSERT_TRUE(std::filesystem::exists(path_));
  EXPECT_EQ(*done, "DONE " + std::to_string(std::filesystem::file_size(path_)) + " " + path_);

  const auto streams = probe_streams(path_);
  ASSERT_EQ(streams.size(), 3U);
  const auto& video = streams[0];
  EXPECT_EQ(video["codec_name"], "h264");
  EXPECT_EQ(video["profile"], "High");
  EXPECT_EQ(video["width"], 1280);
  EXPECT_EQ(video["height"], 720);
  EXPECT_EQ(video["pix_fmt"], "yuv420p");
  const auto frames = run_command(
      "ffprobe -v error -count_packets -select_streams v -show_entries "
      "stream=nb_read_packets -of csv=p=0 " +
      shell_quoted(path_));
  const double seconds = number(video["duration"]);
  ASSERT_GT(seconds, 3.0);
  EXPECT_LE(std::stod(frames.output) / seconds, 15.5) << "frames per second";
  // A still screen gives one frame in 2 s; a changing one many more, also on a busy machine.
  EXPECT_GE(std::stod(frames.output) / seconds, 2.0) << "a changing screen gives frames";
  for (int i : {1, 2}) {
    EXPECT_EQ(streams[i]["codec_name"], "aac") << i;
    EXPECT_EQ(streams[i]["sample_rate"], "48000") << i;
    EXPECT_EQ(streams[i]["channels"], 2) << i;
    EXPECT_GT(mean_volume_db(path_, i), -30.0) << "audio track " << i << " is silent";
  }
  EXPECT_EQ(decode_errors(path_), "");
}

TEST_F(Recording, AStartThatFailsNamesItsCause) {
  struct Case {
    std::string path;
    std::vector<std::string> environment;
    std::string reply;
  };
  const std::string missing_folder = dir_.file("no such folder/a.mp4");
  const std::vector<Case> cases = {
      {path_,
       {"PULSE_SERVER=unix:" + dir_.file("no-sound-server")},
       "ERR cannot connect to the sound server: Connection refused"},
      {missing_folder, {}, "ERR cannot write " + missing_folder + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    RecorderProcess recorder(kRecorder, {}, c.environment);
    recorder.write("start " + c.path + "\n");
    EXPECT_EQ(recorder.read_line(15s), c.reply);
    EXPECT_EQ(recorder.wait(5s), 0) << c.reply;
  }
}

TEST_F(Recording, AKilledRecorderLeavesAFileThatPlays) {
  RecorderProcess recorder(kRecorder);
  start_recording(recorder);
  std::this_thread::sleep_for(4500ms);
  recorder.kill_hard();

  const auto streams = probe_streams(path_);
  ASSERT_EQ(streams.size(), 3U);
  EXPECT_GE(number(streams[0]["duration"]), 1.5);
  EXPECT_EQ(decode_errors(path_), "");
}

TEST_F(Recording, EndOfInputFinishesTheFileWithoutAReply) {
  RecorderProcess recorder(kRecorder);
  start_recording(recorder);
  std::this_thread::sleep_for(3s);
  recorder.close_input();
  EXPECT_EQ(recorder.wait(5s), 0);
  EXPECT_EQ(recorder.rest_of_output(), "");

  const auto streams = probe_streams(path_);
  ASSERT_EQ(streams.size(), 3U);
  EXPECT_GE(number(streams[0]["duration"]), 2.5);
  EXPECT_EQ(decode_errors(path_), "");
}

}  // namespace
}  // namespace vantiro::recorder::testing
