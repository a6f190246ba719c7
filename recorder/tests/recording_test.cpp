// vantiro-recorder as a program. The first tests need nothing; the recordings need the
// private display and sound server of scripts/test-env.sh (VANTIRO_TEST_ENV=1): a screen
// that changes, a tone on the speaker and another on the microphone.
#include <gtest/gtest.h>

// After GoogleTest, whose names Xlib's macros (None, Status) would otherwise rewrite.
#include <X11/Xlib.h>
#undef Status

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <thread>

#include "private_servers.hpp"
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

// The "levels" line during a real recording on a sound server of its own (other tests
// play their tones on the shared one): a -23 dBFS tone (peak 0.1) on the speaker, and a
// microphone that gives zeros or nothing at all.
TEST(RecordingLevels, FollowTheSystemToneAndCountTheSilentMicrophone) {
  if (std::getenv("VANTIRO_TEST_ENV") == nullptr)
    GTEST_SKIP() << "needs the virtual display and sound server of scripts/test-env.sh";
  struct Case {
    const char* name;
    std::string source;
  };
  const std::vector<Case> cases = {
      {"a microphone giving zeros", "quiet.monitor"},
      {"a microphone giving nothing", "dead.monitor"},
  };
  TempDir dir;
  ChangingScreen screen;
  const std::string tone = dir.file("tone.wav");
  ASSERT_EQ(run_command("sox -n -r 48000 -c 2 " + shell_quoted(tone) + " synth 20 sine 440 vol 0.1")
                .status,
            0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir server_dir;
    const PrivateSoundServer sound(
        server_dir,
        "load-module module-null-sink sink_name=speaker rate=48000 channels=2\n"
        "load-module module-null-sink sink_name=quiet rate=48000 channels=2\n"
        "load-module module-null-sink sink_name=dead rate=48000 channels=2\n"
        "set-default-sink speaker\n"
        "set-default-source " +
            c.source + "\n");
    ASSERT_TRUE(sound.ready());
    ASSERT_EQ(sound.pactl("suspend-sink dead 1").status, 0);
    pid_t player = start_background("paplay --server=" + shell_quoted(sound.address()) + " " +
                                    shell_quoted(tone));

    RecorderProcess recorder(kRecorder, {}, {"PULSE_SERVER=" + sound.address()});
    ASSERT_TRUE(recorder.running());
    recorder.write("levels\n");
    EXPECT_EQ(recorder.read_line(5s),
              "LEVELS system=none microphone=none silent_system=none silent_microphone=none");
    recorder.write("start " + dir.file("levels.mp4") + "\n");
    ASSERT_EQ(recorder.read_line(15s), "OK");
    std::this_thread::sleep_for(4s);
    recorder.write("levels\n");
    const auto reply = recorder.read_line(5s);
    recorder.write("stop\n");
    const auto done = recorder.read_line(10s);
    end_process(player, SIGTERM);

    ASSERT_TRUE(reply.has_value());
    std::smatch parts;
    const std::regex format(
        "LEVELS system=(-?[0-9]+\\.[0-9]) microphone=(none|-?[0-9]+\\.[0-9]) "
        "silent_system=([0-9]+) silent_microphone=([0-9]+)");
    ASSERT_TRUE(std::regex_match(*reply, parts, format)) << *reply;
    EXPECT_NEAR(std::stod(parts[1]), -23.0, 3.0) << *reply;
    EXPECT_EQ(parts[3], "0") << *reply;
    // Silent for about as long as the recording ran, with or without data.
    if (parts[2] != "none") {
      EXPECT_LT(std::stod(parts[2]), -60.0) << *reply;
    }
    EXPECT_GE(std::stoi(parts[4]), 3) << *reply;
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->rfind("DONE ", 0), 0U) << *done;
  }
}

TEST_F(Recording, AStartThatFailsNamesItsCause) {
  struct Case {
    std::string path;
    std::vector<std::string> environment;
    std::string reply;
  };
  const std::string missing_folder = dir_.file("no such folder/a.mp4");
  // A sound server that takes the connection and then hangs: "start" must still answer
  // well within the 15 s the desktop waits.
  const SilentServer hung(dir_.file("hung-sound-server"));
  ASSERT_TRUE(hung.listening());
  const std::vector<Case> cases = {
      {path_,
       {"PULSE_SERVER=unix:" + dir_.file("no-sound-server")},
       "ERR cannot connect to the sound server: Connection refused"},
      {path_,
       {"PULSE_SERVER=unix:" + dir_.file("hung-sound-server")},
       "ERR cannot connect to the sound server: no answer within 5 s"},
      {missing_folder, {}, "ERR cannot write " + missing_folder + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    RecorderProcess recorder(kRecorder, {}, c.environment);
    recorder.write("start " + c.path + "\n");
    EXPECT_EQ(recorder.read_line(10s), c.reply);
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

// Losing the X server (a logout, a crash) ends the screen stream; "stop" still answers
// in time and the end of input still ends the process, and the file plays.
TEST_F(Recording, LosingTheDisplayLeavesStopAndEndOfInputWorking) {
  for (const bool by_stop : {true, false}) {
    SCOPED_TRACE(by_stop ? "stop" : "end of input");
    PrivateDisplay display(dir_, "1280x720x24");
    ASSERT_FALSE(display.name().empty());
    std::filesystem::remove(path_);
    RecorderProcess recorder(kRecorder, {}, {"DISPLAY=" + display.name()});
    const auto started = std::chrono::steady_clock::now();
    start_recording(recorder);
    std::this_thread::sleep_for(2500ms);
    display.kill_server();
    std::this_thread::sleep_for(1500ms);

    const auto ended = std::chrono::steady_clock::now();
    if (by_stop) {
      recorder.write("stop\n");
      const auto done = recorder.read_line(5s);
      EXPECT_LT(std::chrono::steady_clock::now() - ended, 2s);
      ASSERT_TRUE(done.has_value());
      EXPECT_EQ(done->rfind("DONE ", 0), 0U) << *done;
    } else {
      recorder.close_input();
    }
    ASSERT_EQ(recorder.wait(5s), 0);
    const double elapsed = std::chrono::duration<double>(ended - started).count();

    const auto streams = probe_streams(path_);
    ASSERT_EQ(streams.size(), 3U);
    EXPECT_GE(number(streams[0]["duration"]), 1.5);
    EXPECT_LE(number(streams[0]["duration"]), elapsed + 1.0);
    EXPECT_EQ(decode_errors(path_), "");
  }
}

// Whatever the microphone does, the file's fragments reach the disk a few seconds after
// "OK", and the microphone's track is on the time line (silent where no sound came).
TEST_F(Recording, AMicrophoneThatGivesNothingUsableStillLetsTheFileBeWritten) {
  struct Case {
    const char* name;
    std::string source;
  };
  const std::vector<Case> cases = {
      // A device that never delivers: the monitor of a suspended sink.
      {"silent device", "dead.monitor"},
      // A device with more channels than a stream gets without a channel map.
      {"ten channels", "ten.monitor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir server_dir;
    const PrivateSoundServer sound(
        server_dir,
        "load-module module-null-sink sink_name=speaker rate=48000 channels=2\n"
        "load-module module-null-sink sink_name=dead rate=48000 channels=2\n"
        "load-module module-null-sink sink_name=ten rate=44100 channels=10\n"
        "set-default-sink speaker\n"
        "set-default-source " +
            c.source + "\n");
    ASSERT_TRUE(sound.ready());
    ASSERT_EQ(sound.pactl("suspend-sink dead 1").status, 0);
    const std::string tone = dir_.file("tone.wav");
    run_command("sox -n -r 48000 -c 2 " + shell_quoted(tone) + " synth 30 sine 440 vol 0.5");
    pid_t player = start_background("paplay --server=" + shell_quoted(sound.address()) + " " +
                                    shell_quoted(tone));

    std::filesystem::remove(path_);
    RecorderProcess recorder(kRecorder, {}, {"PULSE_SERVER=" + sound.address()});
    start_recording(recorder);
    const auto recording_began = std::chrono::steady_clock::now();
    // The header and the first fragments are on the disk while the recording runs.
    bool on_disk = false;
    for (int i = 0; i < 80 && !on_disk; ++i) {
      std::this_thread::sleep_for(100ms);
      std::error_code ec;
      on_disk =
          std::filesystem::file_size(path_, ec) > 0 && !ec && probe_streams(path_).size() == 3;
    }
    EXPECT_TRUE(on_disk) << "nothing written 8 s after OK";
    // Run for five seconds at least, however soon the fragments came.
    std::this_thread::sleep_until(std::max(std::chrono::steady_clock::now() + 1s,
                                           recording_began + 5s));
    const std::chrono::duration<double> recorded =
        std::chrono::steady_clock::now() - recording_began;
    recorder.write("stop\n");
    ASSERT_TRUE(recorder.read_line(5s).has_value());
    EXPECT_EQ(recorder.wait(5s), 0);
    end_process(player, SIGTERM);

    const auto streams = probe_streams(path_);
    ASSERT_EQ(streams.size(), 3U);
    const auto end_of = [](const nlohmann::json& stream) {
      return number(stream["start_time"]) + number(stream["duration"]);
    };
    // The video covers the time the recording ran, less the start-up of the screen source.
    EXPECT_GE(number(streams[0]["duration"]), recorded.count() - 1.5);
    EXPECT_GT(mean_volume_db(path_, 1), -30.0) << "the system sound is recorded";
    EXPECT_NEAR(end_of(streams[2]), end_of(streams[0]), 0.5) << "the microphone's track";
    EXPECT_LT(mean_volume_db(path_, 2), -80.0) << "and it is silent";
    EXPECT_EQ(decode_errors(path_), "");
  }
}

}  // namespace
}  // namespace vantiro::recorder::testing
