/*
 * Drives the start, stop and levels commands of a backend against a scripted recorder process and
 * checks the replies together with what the process left behind. A case calls use_recorder first,
 * which writes the shell script and builds the backend around it. Commands then go through call
 * when the test needs the reply at once, or through invoke when two of them have to overlap or the
 * backend is destroyed meanwhile. The scripts report through small files, so a test can tell how
 * far the recorder got and whether it ended by itself or was killed. The last case needs no
 * process and gives lines directly to the levels parser.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

#include "commands/recorder_control.hpp"
#include "commands/recording_levels.hpp"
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
  // Writing to a pipe whose reader has exited raises SIGPIPE, which by default ends the whole test
  // program. With the signal ignored the write fails with EPIPE instead, and that is the "Broken
  // pipe" text one case looks for.
  void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }

  // Has to run before any command, since it creates `fake`. The script notes its process id before
  // `body` runs; a body that uses `exec` keeps that id, so the id in `pid` stays the one to watch.
  // The default limits are long enough for scripts that answer promptly, and a case that wants a
  // timeout passes a short one.
  void use_recorder(const std::string& body, std::chrono::milliseconds reply_timeout = 5s,
                    std::chrono::milliseconds grace = 2s,
                    ExitHandleOpener open_exit_handle = &open_pidfd,
                    std::chrono::milliseconds levels_timeout = 1s) {
    const fs::path script = dir.path() / "vantiro-recorder";
    testing::write_script(script, "cd '" + dir.path().string() + "'\necho $$ > pid\n" + body);
    // On a second call the new backend is built before the old one is destroyed, and both use the
    // same script path.
    fake = std::make_unique<testing::FakeBackend>(testing::FakeBackendOptions{
        .recorder = std::make_unique<PosixChildLauncher>(script.string(), open_exit_handle),
        .recorder_timeouts = {
            .start_reply = reply_timeout, .stop_grace = grace, .levels_reply = levels_timeout}});
    // Set in the backend's own variables, not in the environment of the test program, so
    // recordings land under the temporary `home`.
    fake->env->variables["HOME"] = home.path().string();
  }

  CommandReply start(const std::string& filename = "vantiro_rec_1700000000000.mp4") {
    return call(fake->commands(), "start_recording_capture", {{"filename", filename}});
  }
  CommandReply stop() { return call(fake->commands(), "stop_recording_capture", Json::object()); }
  CommandReply levels() { return call(fake->commands(), "get_recording_levels", Json::object()); }
  // The path a successful start is expected to reply with: the requested name under a fixed folder
  // below HOME.
  std::string recording(const std::string& name) const {
    return (home.path() / "Vantiro/recordings" / name).string();
  }
  std::string file(const std::string& name) const { return testing::read_file(dir.path() / name); }

  // Waits (bounded) until the fake recorder has written `name`.
  bool wait_for_file(const std::string& name) const {
    return testing::wait_for_file(dir.path() / name);
  }
  // Needs the `pid` file to be written already, because std::stoi throws on empty text. Call it
  // after a reply from the recorder or after waiting for a file the script writes.
  bool wait_until_recorder_gone() const { return testing::wait_until_gone(std::stoi(file("pid"))); }

  testing::TempDir dir;
  testing::TempDir home;
  // Declared last and therefore destroyed first, so the backend goes away while both directory
  // objects still exist.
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
  // The script stores the line with printf '%s' and so without a newline, which makes this an
  // exact match. The spaces in the name show that the path is sent unquoted and runs to the end of
  // the line.
  EXPECT_EQ(file("start_line"), "start " + path);
  EXPECT_TRUE(fs::is_directory(home.path() / "Vantiro/recordings"));

  auto stopped = stop();
  ASSERT_TRUE(stopped.ok()) << stopped.error;
  EXPECT_EQ(stopped.value, path);
  // The script prints DONE before it writes `ended`, so the stop may have returned while the file
  // is still missing. `commands` was written earlier still and can be read without another wait.
  ASSERT_TRUE(wait_for_file("ended"));
  EXPECT_EQ(file("commands"), "stop\n");

  // The first stop has taken the recorder out of the state, so a second one finds nothing to stop
  // and doesn't return the old path again.
  auto again = stop();
  EXPECT_EQ(again.error, "no recording in progress");
}

// `error` is compared only for cases that are not meant to succeed.
struct ReplyCase {
  const char* name;
  std::string behaviour;  // after the start line was read
  bool succeeds;
  std::string error;
};

class RecorderReplies : public RecorderControlTest,
                        public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(RecorderReplies, FirstNonBlankLineDecides) {
  // The start line is read before the behaviour runs, so each case begins where the backend is
  // waiting for its reply.
  use_recorder("read line\n" + GetParam().behaviour, 2s);
  auto reply = start();
  EXPECT_EQ(reply.ok(), GetParam().succeeds) << reply.error;
  if (!GetParam().succeeds) {
    EXPECT_EQ(reply.error, GetParam().error);
    // A child left in the state after a refusal would make the next start look like a second
    // recording.
    EXPECT_FALSE(fake->backend().recorder_state().child);
  }
}

// The first line that isn't blank is trimmed and judged: "\n\t\n   OK  \r\n" has two blank lines
// and then gives "OK". "OK more" passes while "ok" does not, so case matters, and text without a
// newline counts once the output ends. Byte \377 is not valid UTF-8 and comes back as U+FFFD, the
// bytes EF BF BD. That expected literal is split in two because "bad" consists of hex digits and
// would otherwise be read as part of the \xBD escape.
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
  // With `exec` the sleep takes over the noted process id, so that id disappearing long before 30
  // seconds are over shows the refusal ended it.
  use_recorder("read line\necho 'ERR writer start failed'\nexec sleep 30\n");
  EXPECT_EQ(start().error, "recorder failed: ERR writer start failed");
  EXPECT_TRUE(wait_until_recorder_gone());
}

TEST_F(RecorderControlTest, SilenceTimesOutAndLeavesTheRecorderToEndOnItsOwn) {
  // Nothing is ever printed, so the 300 ms limit decides. `read more` returns only when a line
  // comes or the input closes, and `ended` can be written only by a script that was left alive.
  use_recorder("read line\nread more\necho eof > ended\n", 300ms);
  EXPECT_EQ(start().error, "recorder start timeout");
  // Not killed: its input was closed, so it read the end of input and ended by itself.
  ASSERT_TRUE(wait_for_file("ended"));
  EXPECT_FALSE(fake->backend().recorder_state().child);
}

TEST_F(RecorderControlTest, SlowRecorderIsKilledAfterTheGraceAndThePathIsStillReturned) {
  // The script accepts the stop but then sleeps for 5 seconds, far past the 300 ms grace. It never
  // prints DONE, so the path in the reply has to be the one kept since the start.
  use_recorder("read line\necho OK\nread cmd\nsleep 5\necho finished > ended\n", 5s, 300ms);
  ASSERT_TRUE(start().ok());
  auto stopped = stop();
  ASSERT_TRUE(stopped.ok()) << stopped.error;
  EXPECT_EQ(stopped.value, recording("vantiro_rec_1700000000000.mp4"));
  EXPECT_TRUE(wait_until_recorder_gone());
  // Checked after the process is gone, when nothing is left that could still write the file.
  EXPECT_FALSE(fs::exists(dir.path() / "ended"));
}

TEST_F(RecorderControlTest, SecondStartWhileRecordingIsRefused) {
  use_recorder(kWellBehaved);
  ASSERT_TRUE(start("a.mp4").ok());
  EXPECT_EQ(start("b.mp4").error, "recording already in progress");
  // The refused start must not replace the stored path: the stop still returns a.mp4, not b.mp4.
  EXPECT_EQ(stop().value, recording("a.mp4"));
}

TEST_F(RecorderControlTest, StopAfterTheRecorderDiedFailsWithTheWriteErrorAndKeepsThePath) {
  use_recorder("read line\necho OK\nexit 0\n");
  ASSERT_TRUE(start("gone.mp4").ok());
  // While the script is still alive its end of the pipe is open, and the stop line could be
  // written without an error. Waiting for the exit makes the write fail every time.
  ASSERT_TRUE(wait_until_recorder_gone());
  auto stopped = stop();
  EXPECT_EQ(stopped.status, CommandReply::Status::kFailed);
  EXPECT_NE(stopped.error.find("Broken pipe"), std::string::npos) << stopped.error;
  // A reference to the live state, so the checks after the second start see its current values and
  // not a copy.
  auto& state = fake->backend().recorder_state();
  EXPECT_FALSE(state.child);
  EXPECT_EQ(state.output_path, recording("gone.mp4"));

  // A failed start leaves the stale path as it was.
  testing::write_script(dir.path() / "vantiro-recorder", "read line\necho 'ERR No display'\n");
  // The rewritten script lacks the lines use_recorder puts in front, so it notes no process id.
  EXPECT_FALSE(start("next.mp4").ok());
  EXPECT_EQ(state.output_path, recording("gone.mp4"));
}

TEST_F(RecorderControlTest, FileNamesThatWouldLeaveTheFolderOrSplitTheLineAreRefused) {
  use_recorder(kWellBehaved);
  // A line break would split the start line: "x.mp4\nstop" would reach the recorder as a start
  // followed by a stop. The last name is built with its length, 8, because a plain literal would
  // end at the embedded null and become the harmless "nul".
  const std::vector<std::string> names{"",        ".",           "..",      "../x.mp4",
                                       "a/b.mp4", "x.mp4\nstop", "x\r.mp4", {"nul\0.mp4", 8}};
  for (const std::string& name : names) {
    auto reply = start(name);
    EXPECT_EQ(reply.status, CommandReply::Status::kFailed) << name;
    EXPECT_TRUE(reply.error.starts_with("invalid recording file name: ")) << reply.error;
  }
  // Noting its process id is the first thing the script does after changing folder, so the file
  // stands for a launch.
  EXPECT_FALSE(fs::exists(dir.path() / "pid")) << "no recorder was launched";
}

TEST_F(RecorderControlTest, LaunchAndEnvironmentFailuresPassTheirTextsOn) {
  use_recorder(kWellBehaved);
  fake->env->variables.erase("HOME");
  EXPECT_EQ(start().error, "environment variable not found");

  fake->env->variables["HOME"] = home.path().string();
  fs::remove(dir.path() / "vantiro-recorder");
  // Error 2 is ENOENT: the script was removed after the launcher had been given its path, so the
  // failure shows up only at the start.
  EXPECT_EQ(start().error, "No such file or directory (os error 2)");

  testing::write_file(home.path() / "Vantiro", "a file where the folder should be");
  EXPECT_NE(start().error.find("os error"), std::string::npos);
}

// A system that gives no process handle: an old kernel, a sandbox that filters the call,
// or no file descriptor left.
int no_exit_handle(pid_t) {
  // Behaves like a system call the kernel doesn't have: -1 as the result and the reason in errno.
  errno = ENOSYS;
  return -1;
}

TEST_F(RecorderControlTest, WithoutAProcessHandleTheRecorderIsWatchedThroughItsPipes) {
  // With a reply limit of one hour, a backend that missed the recorder's answer or its end would
  // hang here and could not pass by way of a timeout.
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

  // This recorder writes only to standard error and exits. Without a handle, the closing of its
  // output is what has to end the wait.
  use_recorder("read line\necho 'cannot open display' >&2\nexit 1\n", 1h, 2s, &no_exit_handle);
  EXPECT_EQ(start().error, "recorder produced no output");
}

// The recorder writes one line to `launches` for every launch.
const std::string kNeverAnswers = "echo $$ >> launches\nread line\nread more\necho eof > ended\n";

TEST_F(RecorderControlTest, EndingTheProgramDropsQueuedStartsAndLaunchesNoOtherRecorder) {
  use_recorder(kNeverAnswers, 1h);
  // The first start occupies the backend for as long as its reply is missing, so the other three
  // are still queued when the backend goes away.
  for (int i = 0; i < 4; ++i) {
    fake->commands().invoke("start_recording_capture", {{"filename", "queued.mp4"}},
                            [](CommandReply) {});
  }
  // Makes sure the first recorder really runs; otherwise the backend could be destroyed before any
  // launch and the count below would be 0.
  ASSERT_TRUE(wait_for_file("launches"));

  fake.reset();  // what the end of the program does; returns without waiting out the hour

  // The script appends one process id per launch, so a queued start that was still carried out
  // would add a second line.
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
  // The file proves the stop line was read. As the script neither prints DONE nor exits after it,
  // the backend is destroyed within the one-hour grace.
  ASSERT_TRUE(wait_for_file("stopping"));

  fake.reset();

  ASSERT_TRUE(wait_for_file("ended")) << "not killed: it was told to stop and finished";
  EXPECT_EQ(file("ended"), "finished\n");
}

TEST_F(RecorderControlTest, StopWaitsForAStartThatIsStillWaitingForItsReply) {
  // The half second before OK keeps the start pending while the stop is sent. The loop afterwards
  // swallows every command and ends only when the input closes.
  use_recorder("read line\nsleep 0.5\necho OK\nwhile read cmd; do :; done\n");
  std::promise<CommandReply> started;
  fake->commands().invoke("start_recording_capture", {{"filename", "late.mp4"}},
                          [&](CommandReply r) { started.set_value(std::move(r)); });
  ASSERT_TRUE(wait_for_file("pid"));
  auto stopped = stop();  // queued behind the start on the child lock
  // The stop must not have cut the start short: the start still gets its own OK. Taking the reply
  // here also keeps `started` alive until the callback has used it.
  EXPECT_TRUE(started.get_future().get().ok());
  EXPECT_EQ(stopped.value, recording("late.mp4"));
}

// Like the real recorder: answers "levels" with a level line at any time (after a line on
// standard error, which is not a reply), and "stop" with DONE.
const std::string kMetered =
    "read line; echo OK\n"
    "while read cmd; do echo \"$cmd\" >> commands\n"
    "  case \"$cmd\" in\n"
    "    levels) echo 'stream note' >&2\n"
    "            echo 'LEVELS system=-23.5 microphone=none silent_system=0 silent_microphone=12' "
    ";;\n"
    "    stop) echo \"DONE 0 ${line#start }\"; echo done > ended; exit 0 ;;\n"
    "  esac\n"
    "done\n";

// The answer when no recorder runs: a success with every value null, equal to what a level line
// made up of "none" is read as.
const Json kNoLevels = {{"system", nullptr},
                        {"microphone", nullptr},
                        {"seconds_silent", {{"system", nullptr}, {"microphone", nullptr}}}};

TEST_F(RecorderControlTest, LevelsAreAskedOfTheRunningRecorderOnly) {
  use_recorder(kMetered);
  auto before = levels();
  ASSERT_TRUE(before.ok()) << before.error;
  EXPECT_EQ(before.value, kNoLevels);

  ASSERT_TRUE(start("levels.mp4").ok());
  // Asking repeatedly shows that each answer is used up by its own question. The script also
  // writes a note to standard error before every level line, which must not be taken for the
  // reply.
  for (int i = 0; i < 3; ++i) {
    auto during = levels();
    ASSERT_TRUE(during.ok()) << during.error;
    // "none" turns into null for the microphone level, while its silence still arrives as the
    // number 12: the two fields are independent.
    EXPECT_EQ(during.value, (Json{{"system", -23.5},
                                  {"microphone", nullptr},
                                  {"seconds_silent", {{"system", 0}, {"microphone", 12}}}}));
  }
  auto stopped = stop();
  EXPECT_EQ(stopped.value, recording("levels.mp4"));
  ASSERT_TRUE(wait_for_file("ended"));
  // The script appends every command it reads, so this is the full conversation after the start
  // line, in the order it was sent.
  EXPECT_EQ(file("commands"), "levels\nlevels\nlevels\nstop\n");

  auto after = levels();
  ASSERT_TRUE(after.ok()) << after.error;
  EXPECT_EQ(after.value, kNoLevels);
}

TEST_F(RecorderControlTest, AStopWaitsForALevelsQuestionAndThenStopsAsBefore) {
  // The recorder takes its time over "levels" and never answers; the stop sent meanwhile
  // goes after it on the line and still gets its DONE.
  use_recorder(
      "read line; echo OK\n"
      "while read cmd; do echo \"$cmd\" >> commands\n"
      "  case \"$cmd\" in stop) echo \"DONE 0 x\"; echo done > ended; exit 0 ;; esac\n"
      "done\n",
      5s, 2s, &open_pidfd, 500ms);
  ASSERT_TRUE(start("slow.mp4").ok());
  std::promise<CommandReply> asked;
  fake->commands().invoke("get_recording_levels", Json::object(),
                          [&](CommandReply r) { asked.set_value(std::move(r)); });
  auto answer = asked.get_future();
  // Once `commands` exists the recorder has read the question, so the stop below is certain to be
  // sent while the answer is still awaited.
  ASSERT_TRUE(wait_for_file("commands"));
  auto stopped = stop();
  EXPECT_EQ(stopped.value, recording("slow.mp4"));
  // The callback writes to the local `asked` by reference, so its reply has to be collected before
  // the test ends.
  const CommandReply levels_reply = answer.get();
  EXPECT_FALSE(levels_reply.ok());
  EXPECT_EQ(levels_reply.error, "recorder levels timeout");
  ASSERT_TRUE(wait_for_file("ended"));
  EXPECT_EQ(file("commands"), "levels\nstop\n");
}

TEST_F(RecorderControlTest, ARecorderThatEndsInsteadOfAnsweringLevelsIsSaidNotToHaveAnswered) {
  // The script reads a single command and ends without printing. Its output closes before the
  // levels limit, which is why the error is not the timeout text of the case above.
  use_recorder("read line; echo OK\nread cmd; echo \"$cmd\" > commands\n");
  ASSERT_TRUE(start("gone.mp4").ok());
  const CommandReply answer = levels();
  EXPECT_FALSE(answer.ok());
  EXPECT_EQ(answer.error, "recorder did not answer levels");
  EXPECT_EQ(file("commands"), "levels\n");
}

// The real recorder on the test environment's display and sound server: the levels come
// through as numbers while it records, and the stop after them finishes the file.
TEST_F(RecorderControlTest, TheRealRecorderAnswersLevelsBetweenStartAndStop) {
  if (std::getenv("VANTIRO_TEST_ENV") == nullptr)
    GTEST_SKIP() << "needs the virtual display and sound server of scripts/test-env.sh";
  // Built without use_recorder, so there is no script and no `pid` file, and the time limits are
  // the defaults of the options.
  fake = std::make_unique<testing::FakeBackend>(testing::FakeBackendOptions{
      .recorder = std::make_unique<PosixChildLauncher>(VANTIRO_RECORDER_PATH, &open_pidfd)});
  fake->env->variables["HOME"] = home.path().string();
  ASSERT_TRUE(start("real.mp4").ok());
  std::this_thread::sleep_for(3s);
  auto answer = levels();
  // Stops before anything about the levels is asserted, because a failing ASSERT leaves the test
  // at once and would leave the recorder running.
  auto stopped = stop();
  ASSERT_TRUE(answer.ok()) << answer.error;
  const Json& value = answer.value;
  // The speaker's monitor delivers from the start (zeros at least); the microphone may
  // not have delivered yet.
  EXPECT_TRUE(value["system"].is_number()) << value.dump();
  EXPECT_TRUE(value["microphone"].is_number() || value["microphone"].is_null()) << value.dump();
  EXPECT_TRUE(value["seconds_silent"]["system"].is_number_integer()) << value.dump();
  EXPECT_TRUE(value["seconds_silent"]["microphone"].is_number_integer()) << value.dump();
  EXPECT_EQ(stopped.value, recording("real.mp4"));
  EXPECT_GT(fs::file_size(recording("real.mp4")), 0U);
  EXPECT_EQ(levels().value, kNoLevels);
}

TEST(LevelsReply, ReadsEveryFieldAndRefusesAnythingElse) {
  struct Case {
    std::string line;
    std::optional<Json> value;  // absent: refused
  };
  // A line is accepted only with the LEVELS word and all four fields in this order and nothing
  // after them. Levels are finite numbers or "none", so "nan" is refused; silences are whole
  // seconds from zero up or "none", so -2 and 1.5 are refused.
  const std::vector<Case> cases = {
      {"LEVELS system=-23.5 microphone=-41.0 silent_system=0 silent_microphone=12",
       Json{{"system", -23.5},
            {"microphone", -41.0},
            {"seconds_silent", {{"system", 0}, {"microphone", 12}}}}},
      {"LEVELS system=none microphone=none silent_system=none silent_microphone=none",
       Json{{"system", nullptr},
            {"microphone", nullptr},
            {"seconds_silent", {{"system", nullptr}, {"microphone", nullptr}}}}},
      {"LEVELS system=-120.0 microphone=none silent_system=31 silent_microphone=31",
       Json{{"system", -120.0},
            {"microphone", nullptr},
            {"seconds_silent", {{"system", 31}, {"microphone", 31}}}}},
      {"OK", std::nullopt},
      {"ERR unknown command", std::nullopt},
      {"LEVELS system=-23.5 microphone=-41.0 silent_system=0", std::nullopt},
      {"LEVELS microphone=-41.0 system=-23.5 silent_system=0 silent_microphone=1", std::nullopt},
      {"LEVELS system=loud microphone=-41.0 silent_system=0 silent_microphone=1", std::nullopt},
      {"LEVELS system=nan microphone=-41.0 silent_system=0 silent_microphone=1", std::nullopt},
      {"LEVELS system=-1 microphone=-41.0 silent_system=-2 silent_microphone=1", std::nullopt},
      {"LEVELS system=-1 microphone=-41.0 silent_system=1.5 silent_microphone=1", std::nullopt},
      {"LEVELS system=-1 microphone=-4 silent_system=1 silent_microphone=1 extra=1", std::nullopt},
  };
  for (const auto& c : cases) {
    const Reply reply = parse_levels_reply(c.line);
    EXPECT_EQ(reply.ok(), c.value.has_value()) << c.line;
    // Both sides are tested so that a mismatch, already reported above, doesn't lead to reading a
    // value that isn't there.
    if (reply && c.value) {
      EXPECT_EQ(reply.value(), *c.value) << c.line;
    }
    // The refused line is quoted whole: "OK" gives "recorder failed: OK", even though the same
    // word is a good reply to a start.
    if (!reply) {
      EXPECT_EQ(reply.error(), "recorder failed: " + c.line);
    }
  }
}

}  // namespace
}  // namespace vantiro::desktop
