// vantiro-recorder in a Wayland session: the screen through the ScreenCast portal and a
// PipeWire stream, the sound through PipeWire's PulseAudio server. Runs inside
// scripts/wayland-env.sh (headless sway, PipeWire, the portal with the wlroots backend),
// whose output chooser counts how often the user would have been asked and can refuse.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "recorder_process.hpp"
#include "test_support.hpp"

namespace vantiro::recorder::testing {
namespace {

using namespace std::chrono_literals;

const std::string kRecorder = VANTIRO_RECORDER_PATH;
const std::string kNotChosen = "ERR screen not chosen: choose the screen to record first";
const std::string kNotAllowed = "ERR screen sharing was not allowed";

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  bool near(const Rgb& other) const {
    return std::abs(r - other.r) < 40 && std::abs(g - other.g) < 40 && std::abs(b - other.b) < 40;
  }
};

// The whole screen in one colour (the output's background, drawn by swaybg).
void paint_screen(const std::string& hex) {
  run_command("swaymsg output HEADLESS-1 bg '#" + hex + "' solid_color");
}

// The mean colour of the picture ten times a second of the video's time line.
std::vector<Rgb> picture_colours(const std::string& path) {
  const CommandResult decoded = run_command("ffmpeg -nostdin -v error -i " + shell_quoted(path) +
                                            " -vf fps=10,scale=1:1 -f rawvideo -pix_fmt rgb24 -");
  std::vector<Rgb> colours;
  for (std::size_t i = 0; i + 2 < decoded.output.size(); i += 3) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(decoded.output[k]); };
    colours.push_back(Rgb{byte(i), byte(i + 1), byte(i + 2)});
  }
  return colours;
}

// The index of the first sample near `colour` from `from` on; nothing when none is.
std::optional<std::size_t> find_colour(const std::vector<Rgb>& colours, const Rgb& colour,
                                       std::size_t from = 0) {
  for (std::size_t i = from; i < colours.size(); ++i) {
    if (colours[i].near(colour))
      return i;
  }
  return std::nullopt;
}

// Tones on the speaker (the system's sound) and on the microphone's feed, while it lives.
class Tones {
 public:
  explicit Tones(const TempDir& dir) {
    const std::string speaker = dir.file("speaker.wav");
    const std::string mic = dir.file("mic.wav");
    run_command("sox -n -r 48000 -c 2 " + shell_quoted(speaker) + " synth 30 sine 440 vol 0.5");
    run_command("sox -n -r 44100 -c 1 " + shell_quoted(mic) + " synth 30 sine 660 vol 0.5");
    for (const auto& [sink, file] : {std::pair{env_or_empty("VANTIRO_TEST_SPEAKER_SINK"), speaker},
                                     std::pair{env_or_empty("VANTIRO_TEST_MIC_SINK"), mic}}) {
      const auto started = run_command("paplay -d " + sink + " " + shell_quoted(file) +
                                       " >/dev/null 2>&1 & echo $!");
      if (!started.output.empty())
        players_.push_back(std::stoi(started.output));
    }
  }
  ~Tones() {
    for (const pid_t player : players_)
      ::kill(player, SIGTERM);
  }

 private:
  std::vector<pid_t> players_;
};

class WaylandRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("VANTIRO_WAYLAND_ENV") == nullptr)
      GTEST_SKIP() << "needs the Wayland session of scripts/wayland-env.sh";
    std::filesystem::create_directories(state_);
    paint_screen("204080");
  }
  void TearDown() override {
    std::filesystem::remove(refuse_file());
    std::filesystem::remove(slow_file());
  }

  // Each test keeps its choice in a state folder of its own.
  std::vector<std::string> environment() const { return {"XDG_STATE_HOME=" + state_}; }
  std::string token_file() const { return state_ + "/vantiro/screen-cast-token"; }
  static std::string refuse_file() { return env_or_empty("VANTIRO_WAYLAND_CHOOSER_REFUSE"); }
  static std::string slow_file() { return env_or_empty("VANTIRO_WAYLAND_CHOOSER_SLOW"); }

  // How often the portal's chooser asked the user so far, in the whole session.
  static int times_asked() {
    std::ifstream log(env_or_empty("VANTIRO_WAYLAND_CHOOSER_LOG"));
    int lines = 0;
    for (std::string line; std::getline(log, line);)
      ++lines;
    return lines;
  }

  CommandResult run_mode(const std::string& mode) const {
    return run_command("XDG_STATE_HOME=" + shell_quoted(state_) + " " + shell_quoted(kRecorder) +
                       " " + mode);
  }

  void choose_screen() {
    const CommandResult chosen = run_mode("--choose-screen");
    ASSERT_EQ(chosen.output, "OK\n");
    ASSERT_EQ(chosen.status, 0);
  }

  // Starts a recording, which must answer "OK" within the desktop's 15 s.
  void start(RecorderProcess& recorder, const std::string& path) {
    ASSERT_TRUE(recorder.running());
    recorder.write("start " + path + "\n");
    ASSERT_EQ(recorder.read_line(15s), "OK");
  }
  void stop(RecorderProcess& recorder, const std::string& path) {
    recorder.write("stop\n");
    const auto done = recorder.read_line(10s);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(*done, "DONE " + std::to_string(std::filesystem::file_size(path)) + " " + path);
    EXPECT_EQ(recorder.wait(5s), 0);
  }

  TempDir dir_;
  std::string state_ = dir_.file("state");
  std::string path_ = dir_.file("meeting.mp4");
};

TEST_F(WaylandRecording, AStartWithoutAChosenScreenFailsAtOnceAndAsksNobody) {
  EXPECT_EQ(run_mode("--screen-status").output, "not-chosen\n");
  const int asked = times_asked();
  RecorderProcess recorder(kRecorder, {}, environment());
  recorder.write("start " + path_ + "\n");
  EXPECT_EQ(recorder.read_line(5s), kNotChosen);
  EXPECT_EQ(recorder.wait(5s), 0);
  EXPECT_EQ(times_asked(), asked);
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(WaylandRecording, ChoosingAheadAsksOnceAndKeepsTheTokenPrivately) {
  const int asked = times_asked();
  choose_screen();
  EXPECT_EQ(times_asked(), asked + 1);
  EXPECT_EQ(run_mode("--screen-status").output, "chosen\n");
  struct stat file {};
  struct stat folder {};
  ASSERT_EQ(::stat(token_file().c_str(), &file), 0);
  ASSERT_EQ(::stat((state_ + "/vantiro").c_str(), &folder), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600U);
  EXPECT_EQ(folder.st_mode & 0777, 0700U);
}

TEST_F(WaylandRecording, HoldsThreeTracksAndThePictureFollowsTheScreen) {
  choose_screen();
  const Tones tones(dir_);
  RecorderProcess recorder(kRecorder, {}, environment());
  start(recorder, path_);
  // When each colour was asked for, in tenths of a second from "OK".
  std::vector<double> painted;
  const auto first = std::chrono::steady_clock::now();
  for (const char* colour : {"ff0000", "00ff00", "0000ff"}) {
    std::this_thread::sleep_for(1500ms);
    painted.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count() * 10);
    paint_screen(colour);
  }
  std::this_thread::sleep_for(1500ms);
  stop(recorder, path_);

  const auto streams = probe_streams(path_);
  ASSERT_EQ(streams.size(), 3U);
  EXPECT_EQ(streams[0]["codec_name"], "h264");
  EXPECT_EQ(streams[0]["width"], 1280);
  EXPECT_EQ(streams[0]["height"], 720);
  for (int i : {1, 2}) {
    EXPECT_EQ(streams[i]["codec_name"], "aac") << i;
    EXPECT_EQ(streams[i]["sample_rate"], "48000") << i;
    // System sound from the default sink's monitor, the microphone from the default
    // source, both through PipeWire's PulseAudio server.
    EXPECT_GT(mean_volume_db(path_, i), -30.0) << "audio track " << i << " is silent";
  }
  EXPECT_EQ(decode_errors(path_), "");

  // The colours come in the order they were shown, each about when it was shown.
  const std::vector<Rgb> colours = picture_colours(path_);
  const auto red = find_colour(colours, {255, 0, 0});
  ASSERT_TRUE(red.has_value()) << "no red picture";
  const auto green = find_colour(colours, {0, 255, 0}, *red);
  ASSERT_TRUE(green.has_value()) << "no green picture after the red one";
  const auto blue = find_colour(colours, {0, 0, 255}, *green);
  ASSERT_TRUE(blue.has_value()) << "no blue picture after the green one";
  // Each change shows up no earlier than it was asked for (the movie may begin up to a
  // second before "OK"): the time line is the clock's. The compositor may draw later than
  // asked on a busy machine, so there is no upper bound.
  EXPECT_GE(static_cast<double>(*red), painted[0] - 10.0) << "tenths";
  EXPECT_GE(static_cast<double>(*green), painted[1] - 10.0) << "tenths";
  EXPECT_GE(static_cast<double>(*blue), painted[2] - 10.0) << "tenths";
}

TEST_F(WaylandRecording, AStillScreenGivesAPlayableFileWithAPictureFromTheStart) {
  choose_screen();
  paint_screen("ffff00");
  std::this_thread::sleep_for(1s);  // the screen stands still from here until the end
  RecorderProcess recorder(kRecorder, {}, environment());
  start(recorder, path_);
  const auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(5s);
  const double changed_at =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() * 10;
  paint_screen("ff00ff");
  std::this_thread::sleep_for(1500ms);
  stop(recorder, path_);

  EXPECT_EQ(decode_errors(path_), "");
  const auto streams = probe_streams(path_);
  ASSERT_EQ(streams.size(), 3U);
  EXPECT_GT(number(streams[0]["duration"]), 5.5);
  // A picture at the very start, key frames at least every 2 s while nothing changes.
  const CommandResult keys = run_command(
      "ffprobe -v error -select_streams v -skip_frame nokey -show_entries "
      "frame=pts_time -of csv=p=0 " +
      shell_quoted(path_));
  std::vector<double> key_times;
  std::istringstream lines(keys.output);
  for (std::string line; std::getline(lines, line);) {
    // Frames with side data get more fields after the time.
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line.front())) != 0)
      key_times.push_back(std::stod(line.substr(0, line.find(','))));
  }
  ASSERT_FALSE(key_times.empty());
  EXPECT_LT(key_times.front(), 0.1);
  for (std::size_t i = 1; i < key_times.size(); ++i)
    EXPECT_LE(key_times[i] - key_times[i - 1], 2.1) << "at " << key_times[i];
  // The picture is the still screen (or black until the desktop sends a first frame),
  // and the change after 5 s still shows up no earlier than it was made (the movie may
  // begin up to a second before "OK"): the still part keeps its length.
  const std::vector<Rgb> colours = picture_colours(path_);
  ASSERT_FALSE(colours.empty());
  EXPECT_TRUE(colours.front().near({255, 255, 0}) || colours.front().near({0, 0, 0}))
      << colours.front().r << "," << colours.front().g << "," << colours.front().b;
  const auto magenta = find_colour(colours, {255, 0, 255});
  ASSERT_TRUE(magenta.has_value()) << "the change after the still part is not in the file";
  EXPECT_GE(static_cast<double>(*magenta), changed_at - 10.0) << "tenths of a second";
}

TEST_F(WaylandRecording, LaterRecordingsUseTheKeptChoiceWithoutAsking) {
  choose_screen();
  const int asked = times_asked();
  for (int i = 0; i < 2; ++i) {
    const std::string path = dir_.file("meeting-" + std::to_string(i) + ".mp4");
    RecorderProcess recorder(kRecorder, {}, environment());
    start(recorder, path);
    paint_screen(i == 0 ? "ff0000" : "00ff00");
    std::this_thread::sleep_for(2s);
    stop(recorder, path);
    EXPECT_EQ(probe_streams(path).size(), 3U);
    // The token the portal gave back (new or the same) is kept for the next start.
    EXPECT_EQ(run_mode("--screen-status").output, "chosen\n") << "recording " << i;
  }
  EXPECT_EQ(times_asked(), asked);
}

TEST_F(WaylandRecording, ARefusedChoiceAnswersErr) {
  std::ofstream(refuse_file()).put('\n');
  const CommandResult chosen = run_mode("--choose-screen");
  EXPECT_EQ(chosen.output, kNotAllowed + "\n");
  EXPECT_EQ(chosen.status, 1);
  EXPECT_FALSE(std::filesystem::exists(token_file()));

  // A kept choice the desktop no longer knows: the portal asks, and the user refuses.
  std::filesystem::create_directories(state_ + "/vantiro");
  std::ofstream(token_file()) << "3f1c2b8e-5a7d-4e2a-9b1f-6c0d8e7a5b42\n";
  RecorderProcess recorder(kRecorder, {}, environment());
  recorder.write("start " + path_ + "\n");
  EXPECT_EQ(recorder.read_line(15s), kNotAllowed);
  EXPECT_EQ(recorder.wait(5s), 0);
}

// Last: the portal backend is busy with the slow chooser for a few seconds after it.
TEST_F(WaylandRecording, AStartThePortalWouldAskForGivesUpInsteadOfWaitingForAPerson) {
  std::filesystem::create_directories(state_ + "/vantiro");
  std::ofstream(token_file()) << "7d2e4f1a-0c3b-4a5d-8e6f-9a1b2c3d4e5f\n";
  std::ofstream(slow_file()).put('\n');
  const int asked = times_asked();
  RecorderProcess recorder(kRecorder, {}, environment());
  recorder.write("start " + path_ + "\n");
  // Within the desktop's 15 s, and without a recording of a screen nobody chose.
  EXPECT_EQ(recorder.read_line(15s), kNotChosen);
  EXPECT_EQ(recorder.wait(5s), 0);
  EXPECT_EQ(times_asked(), asked + 1);
  EXPECT_FALSE(std::filesystem::exists(path_));
}

}  // namespace
}  // namespace vantiro::recorder::testing
