/*
 * Runs the commands that ask for the screen status, choose a screen and cancel that choice against
 * scripted recorders. Status and choice each launch the recorder in a mode of its own, selected by
 * one argument, and turn its first line that isn't blank into the reply. Status has a time limit;
 * a choice waits for a person and ends early only through a cancel or the end of the backend. The
 * hanging cases therefore use choose_later, wait for the `pid` file to know the recorder is up,
 * and then interrupt it. The last case runs the real recorder.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <thread>

#include "commands/screen_choice.hpp"
#include "platform/linux/process_posix.hpp"
#include "tests/fake_backend.hpp"

namespace vantiro::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::call;

// Each case runs a fake recorder: a shell script that notes its arguments and process id
// under `dir`, then answers as the case needs.
class ScreenChoiceTest : public ::testing::Test {
 protected:
  // Makes a write to a recorder that has already exited fail with an error, where the signal would
  // end the test program.
  void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }

  // `$*` joins the arguments into one line, and the line is appended. Comparing the whole `args`
  // file therefore checks the arguments and also that there was just one launch. Only the status
  // limit can be set, as a choice has none.
  void use_recorder(const std::string& body, std::chrono::milliseconds status_timeout = 5s) {
    const fs::path script = dir.path() / "vantiro-recorder";
    testing::write_script(
        script, "cd '" + dir.path().string() + "'\necho $$ > pid\necho \"$*\" >> args\n" + body);
    fake = std::make_unique<testing::FakeBackend>(testing::FakeBackendOptions{
        .recorder = std::make_unique<PosixChildLauncher>(script.string()),
        .recorder_timeouts = {.screen_status_reply = status_timeout}});
  }

  CommandReply status() { return call(fake->commands(), "get_screen_status", Json::object()); }
  CommandReply choose() { return call(fake->commands(), "choose_screen", Json::object()); }
  CommandReply cancel() { return call(fake->commands(), "cancel_choose_screen", Json::object()); }
  // choose_screen without waiting for its reply.
  std::future<CommandReply> choose_later() {
    // The promise is shared with the callback, which runs after this function may have returned; a
    // local promise would be gone by then.
    auto promise = std::make_shared<std::promise<CommandReply>>();
    auto reply = promise->get_future();
    fake->commands().invoke("choose_screen", Json::object(),
                            [promise](CommandReply r) { promise->set_value(std::move(r)); });
    return reply;
  }

  std::string file(const std::string& name) const { return testing::read_file(dir.path() / name); }
  bool wait_for_file(const std::string& name) const {
    return testing::wait_for_file(dir.path() / name);
  }
  // The `pid` file has to exist before this call, because std::stoi throws on empty text.
  bool wait_until_recorder_gone() const { return testing::wait_until_gone(std::stoi(file("pid"))); }

  testing::TempDir dir;
  std::unique_ptr<testing::FakeBackend> fake;
};

struct StatusCase {
  const char* name;
  std::string behaviour;
  bool succeeds;
  std::string answer;  // the status, or the error text
};

class ScreenStatusReplies : public ScreenChoiceTest,
                            public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ScreenStatusReplies, TheRecorderAnswerIsPassedOnOnlyWhenItIsAKnownStatus) {
  use_recorder(GetParam().behaviour);
  const CommandReply reply = status();
  ASSERT_EQ(reply.ok(), GetParam().succeeds) << reply.error;
  if (reply.ok()) {
    EXPECT_EQ(reply.value, GetParam().answer);
  } else {
    EXPECT_EQ(reply.error, GetParam().answer);
  }
  // The exact match means one launch with this single argument, also for answers that were
  // refused.
  EXPECT_EQ(file("args"), "--screen-status\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenStatusReplies,
    ::testing::Values(StatusCase{"not_needed", "echo not-needed\n", true, "not-needed"},
                      StatusCase{"chosen", "echo chosen\n", true, "chosen"},
                      StatusCase{"not_chosen_after_blank_lines_and_stderr",
                                 "echo 'portal note' >&2; printf '\\n  \\n  not-chosen \\r\\n'\n",
                                 true, "not-chosen"},
                      StatusCase{"wrong_case", "echo CHOSEN\n", false,
                                 "recorder gave an unknown screen status: \"CHOSEN\""},
                      StatusCase{"a_known_word_with_more", "echo 'chosen twice'\n", false,
                                 "recorder gave an unknown screen status: \"chosen twice\""},
                      StatusCase{
                          "garbage_bytes", "printf '\\377\\001x\\n'\n", false,
                          "recorder gave an unknown screen status: \"\xEF\xBF\xBD\\u0001x\""},
                      StatusCase{"an_older_recorder_that_knows_no_such_mode",
                                 "echo 'usage: vantiro-recorder' >&2; exit 2\n", false,
                                 "recorder produced no output"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(ScreenChoiceTest, AStatusThatNeverComesTimesOutAndTheRecorderIsKilled) {
  // `exec` puts the sleep under the noted process id, so waiting for that id shows the sleeping
  // process itself was killed and no child of a dead shell lives on.
  use_recorder("exec sleep 30\n", 300ms);
  EXPECT_EQ(status().error, "recorder screen status timeout");
  EXPECT_TRUE(wait_until_recorder_gone());
}

TEST_F(ScreenChoiceTest, ALongGarbageStatusIsQuotedShort) {
  // Turns 5000 zero bytes into one line of 5000 x characters. The error has to stay below 300
  // bytes with its fixed wording included, so the quote must be cut.
  use_recorder("head -c 5000 /dev/zero | tr '\\0' x; echo\n");
  const CommandReply reply = status();
  ASSERT_FALSE(reply.ok());
  EXPECT_LT(reply.error.size(), 300u) << reply.error;
}

// `error` matters only for refused cases; a success carries no text and is expected to reply null.
struct ChooseCase {
  const char* name;
  std::string behaviour;
  bool succeeds;
  std::string error;
};

class ChooseReplies : public ScreenChoiceTest, public ::testing::WithParamInterface<ChooseCase> {};

TEST_P(ChooseReplies, OkChoosesAndAnythingElseGivesTheRecordersText) {
  use_recorder(GetParam().behaviour);
  const CommandReply reply = choose();
  EXPECT_EQ(reply.ok(), GetParam().succeeds) << reply.error;
  if (reply.ok()) {
    EXPECT_TRUE(reply.value.is_null());
  } else {
    EXPECT_EQ(reply.error, GetParam().error);
  }
  // Holds for failures too: a refusal must not lead to a second launch, which would put the dialog
  // up again.
  EXPECT_EQ(file("args"), "--choose-screen\n");
}

// For a refusal the "ERR " in front is dropped and only the recorder's own text is passed on. A
// bare "ERR" has no text to show, so it is reported like any unexpected line, as "recorder failed:
// ERR". The exit code doesn't appear in the error: 139 with nothing on standard output is plain
// "no output".
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseReplies,
    ::testing::Values(
        ChooseCase{"chosen", "echo OK\n", true, ""},
        // The person takes their time: no time limit applies.
        ChooseCase{"chosen_slowly", "sleep 1; echo OK\n", true, ""},
        ChooseCase{"refused", "echo 'ERR screen sharing was not allowed'; exit 1\n", false,
                   "screen sharing was not allowed"},
        ChooseCase{"no_portal",
                   "echo 'ERR The name org.freedesktop.portal.Desktop was not provided'; exit 1\n",
                   false, "The name org.freedesktop.portal.Desktop was not provided"},
        ChooseCase{"bare_err", "echo 'ERR'; exit 1\n", false, "recorder failed: ERR"},
        ChooseCase{"garbage", "echo 'hello'\n", false, "recorder failed: hello"},
        ChooseCase{"silent_end", "echo 'crashed' >&2; exit 139\n", false,
                   "recorder produced no output"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(ScreenChoiceTest, CancelEndsAChoiceThatHangsAndKillsItsRecorder) {
  use_recorder("exec sleep 60\n");
  auto chosen = choose_later();
  // Without this wait the second choose could arrive before the first has begun, and the cancel
  // could find nothing to end.
  ASSERT_TRUE(wait_for_file("pid"));
  // Only one choice at a time: the dialog is already up.
  EXPECT_EQ(choose().error, "the screen is being chosen already");

  // Two replies come out of one cancel: the cancel itself succeeds, and the hanging choice ends
  // with its own error.
  const CommandReply cancelled = cancel();
  ASSERT_TRUE(cancelled.ok()) << cancelled.error;
  EXPECT_EQ(chosen.get().error, "screen choice cancelled");
  EXPECT_TRUE(wait_until_recorder_gone());

  // Nothing runs now: a cancel is harmless, and a new choice may begin.
  EXPECT_TRUE(cancel().ok());
  // The file of the first recorder would satisfy the next wait at once, before the second recorder
  // is up.
  fs::remove(dir.path() / "pid");
  auto again = choose_later();
  ASSERT_TRUE(wait_for_file("pid"));
  EXPECT_TRUE(cancel().ok());
  EXPECT_EQ(again.get().error, "screen choice cancelled");
}

TEST_F(ScreenChoiceTest, EndingTheProgramEndsAChoiceThatHangs) {
  use_recorder("exec sleep 60\n");
  auto chosen = choose_later();
  ASSERT_TRUE(wait_for_file("pid"));

  fake.reset();  // what the end of the program does; returns without waiting for the person

  // Waiting for zero seconds only looks: the reply must have been delivered by the time the
  // backend's destructor returned. It also keeps get() below from blocking on a reply that never
  // came.
  ASSERT_EQ(chosen.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(chosen.get().error, "the program is ending");
  EXPECT_TRUE(wait_until_recorder_gone());
}

TEST_F(ScreenChoiceTest, ALaunchFailureIsPassedOn) {
  // No script is written here, so the path leads nowhere and both commands fail at the launch with
  // ENOENT, error 2.
  fake = std::make_unique<testing::FakeBackend>(testing::FakeBackendOptions{
      .recorder = std::make_unique<PosixChildLauncher>((dir.path() / "missing").string())});
  EXPECT_EQ(status().error, "No such file or directory (os error 2)");
  EXPECT_EQ(choose().error, "No such file or directory (os error 2)");
}

// The real recorder outside a Wayland session needs no choice, and choosing is a no-op.
TEST(RealRecorderScreenChoice, OutsideWaylandNoChoiceIsNeeded) {
  // Both variables must be in place before the first launch and stay until the second is over, so
  // the objects live to the end of the test.
  testing::ScopedEnv no_wayland("WAYLAND_DISPLAY", std::nullopt);
  testing::ScopedEnv x11_session("XDG_SESSION_TYPE", "x11");
  testing::FakeBackend fake(testing::FakeBackendOptions{
      .recorder = std::make_unique<PosixChildLauncher>(VANTIRO_RECORDER_PATH)});
  const CommandReply status = call(fake.commands(), "get_screen_status", Json::object());
  ASSERT_TRUE(status.ok()) << status.error;
  EXPECT_EQ(status.value, "not-needed");
  // Succeeds with nobody there to answer a dialog, which is what makes it fit for an unattended
  // run.
  const CommandReply chosen = call(fake.commands(), "choose_screen", Json::object());
  EXPECT_TRUE(chosen.ok()) << chosen.error;
}

}  // namespace
}  // namespace vantiro::desktop
