/*
 * Checks meeting-app detection, from the rule that judges one command outcome up to scans of whole
 * probe tables. The macOS table runs against FakeCommandRunner, which answers by exact command
 * text, so the tests take their keys from macos_probes() itself. PosixCommandRunner is then driven
 * with a scripted `sh` found through PATH, and ProcProcessTable reads the live /proc. The /proc
 * tests need a machine with no meeting app running, or they fail.
 */
#include <gtest/gtest.h>

#include "commands/detection.hpp"
#include "platform/linux/process_posix.hpp"
#include "platform/linux/process_table_proc.hpp"
#include "tests/fake_backend.hpp"

namespace vantiro::desktop {
namespace {

using testing::FakeCommandRunner;

// Of the next three outcomes, one prints but fails, one succeeds silently and one has no shell.
// Judging by output alone would accept kPrintsButFails, and by status alone kSilent.
const CommandOutcome kMatch{.started = true, .exited_ok = true, .output = "1234 zoom\n"};
const CommandOutcome kPrintsButFails{.started = true, .exited_ok = false, .output = "1234\n"};
const CommandOutcome kSilent{.started = true, .exited_ok = true, .output = ""};
const CommandOutcome kNoShell{.started = false, .exited_ok = false, .output = ""};

TEST(ProbeJudging, MatchNeedsAStartedShellStatusZeroAndOutput) {
  EXPECT_TRUE(probe_command_matches(kMatch));
  EXPECT_FALSE(probe_command_matches(kPrintsButFails));
  EXPECT_FALSE(probe_command_matches(kSilent));
  EXPECT_FALSE(probe_command_matches(kNoShell));
}

TEST(ProbeTables, MacosCommandsAreHandedToTheShellVerbatim) {
  auto probes = macos_probes();
  // Fatal on a mismatch, because the lines below index up to probes[4].
  ASSERT_EQ(probes.size(), 5u);
  EXPECT_EQ(probes[0].commands.at(0), "pgrep -fl 'CptHost\\|zoom.us.meeting' 2>/dev/null");
  EXPECT_EQ(probes[2].commands.at(0), "lsof -i UDP -n 2>/dev/null | grep -i chrome | head -1");
  EXPECT_EQ(probes[4].commands.size(), 2u);
}

TEST(ProbeTables, LinuxTableHasTheSameLabelsInTheSameOrder) {
  auto mac = macos_probes();
  auto linux_table = linux_probes();
  ASSERT_EQ(mac.size(), linux_table.size());
  for (std::size_t i = 0; i < mac.size(); ++i) {
    EXPECT_EQ(mac[i].label, linux_table[i].label);
    // As many conditions: the socket, and the renderer where the macOS probe has two.
    EXPECT_EQ(mac[i].commands.size(), linux_table[i].command_line ? 2u : 1u);
  }
}

struct DetectionCase {
  const char* name;
  // The index counts commands, not probes: five probes hold six commands, as Slack owns both 4 and
  // 5.
  std::vector<std::pair<std::size_t, CommandOutcome>> outcomes;  // (command index, outcome)
  std::vector<std::string> labels;
};

class Detection : public ::testing::TestWithParam<DetectionCase> {};

// Commands in table order: 0 Zoom, 1 Teams, 2 Meet, 3 Webex, 4 Slack renderer, 5 Slack socket.
TEST_P(Detection, AnswersMatchingLabelsInTableOrder) {
  std::vector<std::string> commands;
  for (const auto& probe : macos_probes()) {
    for (auto command : probe.commands)
      commands.emplace_back(command);
  }
  FakeCommandRunner runner;
  // Commands a case leaves out get the runner's default, a started shell with a failing status and
  // no output, so {5, kMatch} alone leaves the Slack renderer unmatched and yields no label.
  for (const auto& [index, outcome] : GetParam().outcomes)
    runner.outcomes[commands[index]] = outcome;

  EXPECT_EQ(detect_meeting_apps(runner, macos_probes()), GetParam().labels);
  // Every probe runs on every call, whatever matched before.
  EXPECT_EQ(runner.commands_run, commands);
}

// zoom_and_teams lists command 1 before 0 and still expects Zoom first, so the order comes from
// the table. The Slack cases show that either command alone is not enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, Detection,
    ::testing::Values(
        DetectionCase{"nothing", {}, {}},
        DetectionCase{"zoom_and_teams", {{1, kMatch}, {0, kMatch}}, {"Zoom", "Microsoft Teams"}},
        DetectionCase{"output_but_failure_status", {{3, kPrintsButFails}}, {}},
        DetectionCase{"slack_renderer_only", {{4, kMatch}}, {}},
        DetectionCase{"slack_socket_only", {{5, kMatch}}, {}},
        DetectionCase{"slack_both", {{4, kMatch}, {5, kMatch}}, {"Slack Huddle"}},
        DetectionCase{
            "all",
            {{0, kMatch}, {1, kMatch}, {2, kMatch}, {3, kMatch}, {4, kMatch}, {5, kMatch}},
            {"Zoom", "Microsoft Teams", "Google Meet (Chrome)", "Webex", "Slack Huddle"}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(Detection, ShellThatCannotStartGivesAnEmptyList) {
  FakeCommandRunner runner;
  for (const auto& probe : macos_probes()) {
    for (auto command : probe.commands)
      runner.outcomes[std::string(command)] = kNoShell;
  }
  EXPECT_TRUE(detect_meeting_apps(runner, macos_probes()).empty());
  // The second Slack command is skipped when the shell could not start the first.
  EXPECT_EQ(runner.commands_run.size(), 5u);
}

// The real command runner against a fake `sh` first on PATH.
class PosixCommandRunnerTest : public ::testing::Test {
 protected:
  testing::TempDir bin;
  std::unique_ptr<testing::ScopedEnv> path;

  // Can be called again within one test: the script is rewritten, while PATH is set only the first
  // time.
  void use_fake_sh(const std::string& body) {
    testing::write_script(bin.path() / "sh", body);
    if (!path)
      path = std::make_unique<testing::ScopedEnv>("PATH", bin.path().string());
  }
};

// `read` fails on an empty stdin, so its echo is skipped. Echoing $1 and $2 shows the command text
// arriving as one argument after -c, the stderr line must stay out of the output, and exit 3 gives
// started without exited_ok.
TEST_F(PosixCommandRunnerTest, CapturesStdoutAndStatusWithEmptyStdin) {
  use_fake_sh(
      "read line && echo \"stdin was not empty\"\necho \"got $1 $2\"\necho noise >&2\nexit 3\n");
  PosixCommandRunner runner;
  CommandOutcome outcome = runner.run("probe 'x'");
  EXPECT_TRUE(outcome.started);
  EXPECT_FALSE(outcome.exited_ok);
  EXPECT_EQ(outcome.output, "got -c probe 'x'\n");
}

TEST_F(PosixCommandRunnerTest, FakeProbeThatPrintsButExitsNonZeroDoesNotMatch) {
  use_fake_sh("echo 4242 zoom\nexit 1\n");
  PosixCommandRunner runner;
  std::vector<Probe> probes{{"Zoom", {"anything"}}};
  EXPECT_TRUE(detect_meeting_apps(runner, probes).empty());
  // The output is the same and only the script's status is now zero, which turns the result from
  // empty to Zoom.
  use_fake_sh("echo 4242 zoom\n");
  EXPECT_EQ(detect_meeting_apps(runner, probes), std::vector<std::string>{"Zoom"});
}

TEST_F(PosixCommandRunnerTest, MissingShellIsNotStarted) {
  path = std::make_unique<testing::ScopedEnv>("PATH", bin.path().string());  // no sh there
  PosixCommandRunner runner;
  EXPECT_FALSE(runner.run("true").started);
  EXPECT_TRUE(detect_meeting_apps(runner, macos_probes()).empty());
}

// Every Linux probe alone, on this machine's real /proc where no meeting app runs: none may
// match. A probe that found the desktop itself or the test would match everywhere.
class LinuxProbe : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LinuxProbe, MatchesNothingOnATestMachine) {
  ProcProcessTable table;
  const auto probe = linux_probes().subspan(GetParam(), 1);
  EXPECT_TRUE(detect_meeting_apps(table, probe).empty()) << probe[0].label;
}

// The range excludes its end and follows the table's size, so a row added to linux_probes() gets
// its own test.
INSTANTIATE_TEST_SUITE_P(Table, LinuxProbe,
                         ::testing::Range<std::size_t>(0, linux_probes().size()));

TEST(LinuxProbes, RealProcFindsNoMeetingOnATestMachine) {
  ProcProcessTable table;
  // If no process could be listed, the scan below would pass with nothing to look at.
  EXPECT_FALSE(table.processes().empty()) << "no process found in /proc";
  EXPECT_TRUE(detect_meeting_apps(table, linux_probes()).empty());
}

}  // namespace
}  // namespace vantiro::desktop
