#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <thread>

#include "commands/recorder_control.hpp"
#include "platform/linux/process_posix.hpp"
#include "tests/fake_backend.hpp"

namespace vantiro::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::call;

// Each case runs a fake recorder: a shell script that records its start line (and every
// later line) under `dir`, then behaves as the case needs.
class RecorderControlTest : public ::testing::Test {
 protected:
  void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }

  void use_recorder(const std::string& body, std::chrono::milliseconds reply_timeout = 5s,
                    std::chrono::milliseconds grace = 2s,
                    ExitHandleOpener open_exit_handle = &open_pidfd) {
    const fs::path script = dir.path() / "vantiro-recorder";
    testing::write_script(script, "cd '" + dir.path().string() + "'\necho $$ > pid\n" + body);
    fake = std::make_unique<testing::FakeBackend>(testing::FakeBackendOptions{
        .recorder = std::make_unique<PosixChildLauncher>(script.string(), open_exit_handle),
        .recorder_timeouts = {.start_reply = reply_timeout, .stop_grace = grace}});
    fake->env->variables["HOME"] = home.path().string();
  }

  CommandReply start(const std::string& filename = "vantiro_rec_1700000000000.mp4") {
    return call(fake->commands(), "start_recording_capture", {{"filename", filename}});
  }
  CommandReply stop() { return call(fake->commands(), "stop_recording_capture", Json::object()); }
  std::string recording(const std::string& name) const {
    return (home.path() / "Vantiro/recordings" / name).string();
  }
  std::string file(const std::string& name) const { return testing::read_file(dir.path() / name); }

  // Waits (bounded) until the fake recorder has written `name`.
  bool wait_for_file(const std::string& name) const {
    for (int i = 0; i < 500; ++i) {
      if (fs::exists(dir.path() / name))
        return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  bool recorder_alive() const {
    pid_t pid = std::stoi(file("pid"));
    return ::kill(pid, 0) == 0;
  }
  bool wait_until_recorder_gone() const {
    for (int i = 0; i < 500; ++i) {
      if (!recorder_alive())
        return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  testing::TempDir dir;
  testing::TempDir home;
  std::unique_ptr<testing::FakeBackend> fake;
};

// Like the real recorder: reads the start line, answers, then on "stop" reports and ends.
const std::string kWellBehaved =
    "read line; printf '%s' \"$line\" > start_line\n"
    "printf '\\n   \\n  OK\\n'\n"
    "read cmd; echo \"$cmd\" > commands\n"
    "echo \"DONE 0 ${line#start }\"\n"
    "echo done > ended\n";

TEST_F(RecorderControlTest, StartSendsThePathAndStopReturnsIt) {
  use_recorder(kWellBehaved);
  auto started = start("my meeting recording.mp4");
  ASSERT_TRUE(started.ok()) << started.error;
  const std::string path = recording("my meeting recording.mp4");
  EXPECT_EQ(started.value, path);
  EXPECT_EQ(file("start_line"), "start " + path);
  EXPECT_TRUE(fs::is_directory(home.path() / "Vantiro/recordings"));

  auto stopped = stop();
  ASSERT_TRUE(stopped.ok()) << stopped.error;
  EXPECT_EQ(stopped.value, path);
  ASSERT_TRUE(wait_for_file("ended"));
  EXPECT_EQ(file("commands"), "stop\n");

  auto again = stop();
  EXPECT_EQ(again.error, "no recording in progress");
}

struct ReplyCase {
  const char* name;
  std::string behaviour;  // after the start line was read
  bool succeeds;
  std::string error;
};

class RecorderReplies : public RecorderControlTest,
                        public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(RecorderReplies, FirstNonBlankLineDecides) {
  use_recorder("read line\n" + GetParam().behaviour, 2s);
  auto reply = start();
  EXPECT_EQ(reply.ok(), GetParam().succeeds) << reply.error;
  if (!GetParam().succeeds) {
    EXPECT_EQ(reply.error, GetParam().error);
    EXPECT_FALSE(fake->backend().recorder_state().child);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecorderReplies,
    ::testing::Values(
        ReplyCase{"ok_after_blank_lines", "printf '\\n\\t\\n   OK  \\r\\n'; exec sleep 5\n", true,
                  ""},
        ReplyCase{"ok_with_more_text", "echo 'OK more'; exec sleep 5\n", true, ""},
        ReplyCase{"stderr_before_ok", "echo 'warming up' >&2; echo OK; exec sleep 5\n", true, ""},
        ReplyCase{"err_reply", "echo 'ERR No display'; exec sleep 5\n", false,
                  "recorder failed: ERR No display"},
        ReplyCase{"lowercase_ok", "echo ok; exec sleep 5\n", false, "recorder failed: ok"},
        ReplyCase{"invalid_utf8", "printf 'ERR \\377bad\\n'; exec sleep 5\n", false,
                  "recorder failed: ERR \xEF\xBF\xBD"
                  "bad"},
        ReplyCase{"stderr_only_then_exit", "echo 'cannot open display' >&2; exit 1\n", false,
                  "recorder produced no output"},
        ReplyCase{"partial_line_then_exit", "printf 'OK'; exit 0\n", true, ""}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(RecorderControlTest, RefusedReplyKillsTheRecorder) {
  use_recorder("read line\necho 'ERR writer start failed'\nexec sleep 30\n");
  EXPECT_EQ(start().error, "recorder failed: ERR writer start failed");
  EXPECT_TRUE(wait_until_recorder_gone());
}

TEST_F(RecorderControlTest, SilenceTimesOutAndLeavesTheRecorderToEndOnItsOwn) {
  use_recorder("read line\nread more\necho eof > ended\n", 300ms);
  EXPECT_EQ(start().error, "recorder start timeout");
  // Not killed: its input was closed, so it read the end of input and ended by itself.
  ASSERT_TRUE(wait_for_file("ended"));
  EXPECT_FALSE(fake->backend().recorder_state().child);
}

TEST_F(RecorderControlTest, SlowRecorderIsKilledAfterTheGraceAndThePathIsStillReturned) {
  use_recorder("read line\necho OK\nread cmd\nsleep 5\necho finished > ended\n", 5s, 300ms);
  ASSERT_TRUE(start().ok());
  auto stopped = stop();
  ASSERT_TRUE(stopped.ok()) << stopped.error;
  EXPECT_EQ(stopped.value, recording("vantiro_rec_1700000000000.mp4"));
  EXPECT_TRUE(wait_until_recorder_gone());
  EXPECT_FALSE(fs::exists(dir.path() / "ended"));
}

TEST_F(RecorderControlTest, SecondStartWhileRecordingIsRefused) {
  use_recorder(kWellBehaved);
  ASSERT_TRUE(start("a.mp4").ok());
  EXPECT_EQ(start("b.mp4").error, "recording already in progress");
  EXPECT_EQ(stop().value, recording("a.mp4"));
}

TEST_F(RecorderControlTest, StopAfterTheRecorderDiedFailsWithTheWriteErrorAndKeepsThePath) {
  use_recorder("read line\necho OK\nexit 0\n");
  ASSERT_TRUE(start("gone.mp4").ok());
  ASSERT_TRUE(wait_until_recorder_gone());
  auto stopped = stop();
  EXPECT_EQ(stopped.status, CommandReply::Status::kFailed);
  EXPECT_NE(stopped.error.find("Broken pipe"), std::string::npos) << stopped.error;
  auto& state = fake->backend().recorder_state();
  EXPECT_FALSE(state.child);
  EXPECT_EQ(state.output_path, recording("gone.mp4"));

  // A failed start leaves the stale path as it was.
  testing::write_script(dir.path() / "vantiro-recorder", "read line\necho 'ERR No display'\n");
  EXPECT_FALSE(start("next.mp4").ok());
  EXPECT_EQ(state.output_path, recording("gone.mp4"));
}

TEST_F(RecorderControlTest, FileNamesThatWouldLeaveTheFolderOrSplitTheLineAreRefused) {
  use_recorder(kWellBehaved);
  const std::vector<std::string> names{"",        ".",           "..",      "../x.mp4",
                                       "a/b.mp4", "x.mp4\nstop", "x\r.mp4", {"nul\0.mp4", 8}};
  for (const std::string& name : names) {
    auto reply = start(name);
    EXPECT_EQ(reply.status, CommandReply::Status::kFailed) << name;
    EXPECT_TRUE(reply.error.starts_with("invalid recording file name: ")) << reply.error;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "pid")) << "no recorder was launched";
}

TEST_F(RecorderControlTest, LaunchAndEnvironmentFailuresPassTheirTextsOn) {
  use_recorder(kWellBehaved);
  fake->env->variables.erase("HOME");
  EXPECT_EQ(start().error, "environment variable not found");

  fake->env->variables["HOME"] = home.path().string();
  fs::remove(dir.path() / "vantiro-recorder");
  EXPECT_EQ(start().error, "No such file or directory (os error 2)");

  testing::write_file(home.path() / "Vantiro", "a file where the folder should be");
  EXPECT_NE(start().error.find("os error"), std::string::npos);
}

// A system that gives no process handle: an old kernel, a sandbox that filters the call,
// or no file descriptor left.
int no_exit_handle(pid_t) {
  errno = ENOSYS;
  return -1;
}

TEST_F(RecorderControlTest, WithoutAProcessHandleTheRecorderIsWatchedThroughItsPipes) {
  use_recorder(kWellBehaved, 1h, 2s, &no_exit_handle);
  auto started = start("no-handle.mp4");
  ASSERT_TRUE(started.ok()) << started.error;
  EXPECT_EQ(started.value, recording("no-handle.mp4"));
  auto stopped = stop();
  ASSERT_TRUE(stopped.ok()) << stopped.error;
  EXPECT_EQ(stopped.value, recording("no-handle.mp4"));
  ASSERT_TRUE(wait_for_file("ended"));
  EXPECT_EQ(file("commands"), "stop\n");
  EXPECT_TRUE(wait_until_recorder_gone()) << "the recorder is reaped, not left a zombie";

  use_recorder("read line\necho 'cannot open display' >&2\nexit 1\n", 1h, 2s, &no_exit_handle);
  EXPECT_EQ(start().error, "recorder produced no output");
}

// The recorder writes one line to `launches` for every launch.
const std::string kNeverAnswers = "echo $$ >> launches\nread line\nread more\necho eof > ended\n";

TEST_F(RecorderControlTest, EndingTheProgramDropsQueuedStartsAndLaunchesNoOtherRecorder) {
  use_recorder(kNeverAnswers, 1h);
  for (int i = 0; i < 4; ++i) {
    fake->commands().invoke("start_recording_capture", {{"filename", "queued.mp4"}},
                            [](CommandReply) {});
  }
  ASSERT_TRUE(wait_for_file("launches"));

  fake.reset();  // what the end of the program does; returns without waiting out the hour

  const std::string launches = file("launches");
  EXPECT_EQ(std::count(launches.begin(), launches.end(), '\n'), 1) << "one recorder launched";
  // The recorder that was waiting to answer is not killed: its input closed and it ended.
  EXPECT_TRUE(wait_for_file("ended"));
}

TEST_F(RecorderControlTest, EndingTheProgramDuringTheStopGraceLeavesTheRecorderToFinish) {
  // This recorder finishes its file only when its input closes.
  use_recorder(
      "read line\necho OK\nread cmd\necho \"$cmd\" > stopping\nread eof\necho finished > ended\n",
      5s, 1h);
  ASSERT_TRUE(start().ok());
  fake->commands().invoke("stop_recording_capture", Json::object(), [](CommandReply) {});
  ASSERT_TRUE(wait_for_file("stopping"));

  fake.reset();

  ASSERT_TRUE(wait_for_file("ended")) << "not killed: it was told to stop and finished";
  EXPECT_EQ(file("ended"), "finished\n");
}

TEST_F(RecorderControlTest, StopWaitsForAStartThatIsStillWaitingForItsReply) {
  use_recorder("read line\nsleep 0.5\necho OK\nwhile read cmd; do :; done\n");
  std::promise<CommandReply> started;
  fake->commands().invoke("start_recording_capture", {{"filename", "late.mp4"}},
                          [&](CommandReply r) { started.set_value(std::move(r)); });
  ASSERT_TRUE(wait_for_file("pid"));
  auto stopped = stop();  // queued behind the start on the child lock
  EXPECT_TRUE(started.get_future().get().ok());
  EXPECT_EQ(stopped.value, recording("late.mp4"));
}

}  // namespace
}  // namespace vantiro::desktop
