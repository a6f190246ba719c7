// The Linux process facilities themselves: what a started program inherits, and what
// happens to a companion program's output once nobody holds its handle.
#include <gtest/gtest.h>

#include <pthread.h>
#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include "platform/linux/process_posix.hpp"
#include "tests/test_support.hpp"

namespace vantiro::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::wait_for_file;
// A started program is given longer than the fake recorders to write its file.
constexpr auto kStartedWithin = 30s;

// The started program's own ignored and blocked signal sets, as the kernel reports them.
const std::string kReportSignals = "grep -E '^Sig(Ign|Blk):' /proc/self/status";

// One signal set of that report, without the C library's own signals (those between the
// classic and the first real-time signal for programs): posix_spawn leaves them ignored
// in every child whatever it is asked, and the child's C library sets them up again.
std::optional<std::uint64_t> signal_set(const std::string& report, const std::string& name) {
  const std::string key = name + ":\t";
  const auto at = report.find(key);
  if (at == std::string::npos)
    return std::nullopt;
  std::uint64_t set = std::stoull(report.substr(at + key.size(), 16), nullptr, 16);
  for (int sig = 32; sig < SIGRTMIN; ++sig)
    set &= ~(std::uint64_t{1} << (sig - 1));
  return set;
}

struct SignalCase {
  const char* name;
  // Starts a program that runs kReportSignals and answers what it printed.
  std::function<std::string(const fs::path& dir)> report;
};

void PrintTo(const SignalCase& signal_case, std::ostream* out) {
  *out << signal_case.name;
}

class ChildSignals : public ::testing::TestWithParam<SignalCase> {
 protected:
  // This process ignores SIGPIPE, as the desktop program does, and the starting thread
  // blocks a signal, as a worker thread may.
  void SetUp() override {
    old_pipe_ = std::signal(SIGPIPE, SIG_IGN);
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &old_mask_);
  }
  void TearDown() override {
    ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    std::signal(SIGPIPE, old_pipe_);
  }

  testing::TempDir dir;

 private:
  void (*old_pipe_)(int) = SIG_DFL;
  sigset_t old_mask_{};
};

TEST_P(ChildSignals, StartWithDefaultDispositionsAndNothingBlocked) {
  const std::string report = GetParam().report(dir.path());
  EXPECT_EQ(signal_set(report, "SigIgn"), std::uint64_t{0}) << report;
  EXPECT_EQ(signal_set(report, "SigBlk"), std::uint64_t{0}) << report;
}

INSTANTIATE_TEST_SUITE_P(
    Starters, ChildSignals,
    ::testing::Values(
        SignalCase{"shell_probe",
                   [](const fs::path&) { return PosixCommandRunner().run(kReportSignals).output; }},
        SignalCase{"companion_program",
                   [](const fs::path& dir) {
                     testing::write_script(dir / "companion", "exec " + kReportSignals + "\n");
                     PosixChildLauncher launcher((dir / "companion").string());
                     auto child = launcher.launch();
                     if (!child)
                       return "launch failed: " + child.error();
                     std::string lines;
                     ChildEvent event;
                     while ((*child)->next_event(std::chrono::steady_clock::now() + 30s, {},
                                                 event) == ChildProcess::Wait::kEvent) {
                       if (event.kind == ChildEvent::Kind::kStdoutLine)
                         lines += event.text + "\n";
                     }
                     return lines;
                   }},
        SignalCase{
            "started_program",
            [](const fs::path& dir) {
              const fs::path out = dir / "signals";
              const std::string script = kReportSignals + " > '" + (dir / "partial").string() +
                                         "' && mv '" + (dir / "partial").string() + "' '" +
                                         out.string() + "'";
              if (Status started = PosixProgramStarter().start("sh", {"-c", script}); !started)
                return "start failed: " + started.error();
              if (!wait_for_file(out, kStartedWithin))
                return std::string("no report");
              return testing::read_file(out);
            }}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// A program whose handle was dropped goes on printing; its output is read and thrown
// away, never queued for a consumer that no longer exists.
TEST(DroppedChildHandle, OutputIsNoLongerQueued) {
  testing::TempDir dir;
  const fs::path script = dir.path() / "chatty";
  testing::write_script(script, "cd '" + dir.path().string() +
                                    "'\necho $$ > pid\necho ready\n"
                                    "yes | head -n 300000\n: > printed\nexec sleep 60\n");
  PosixChildLauncher launcher(script.string());
  auto launched = launcher.launch();
  ASSERT_TRUE(launched) << launched.error();
  std::unique_ptr<ChildProcess> child = std::move(launched).value();
  ChildEvent event;
  ASSERT_EQ(child->next_event(std::chrono::steady_clock::now() + 30s, {}, event),
            ChildProcess::Wait::kEvent);
  EXPECT_EQ(event.text, "ready");

  child.reset();
  ASSERT_TRUE(wait_for_file(dir.path() / "printed", kStartedWithin));
  // All but what still sits in the pipe has been read by now.
  EXPECT_EQ(queued_child_events(), 0u);
  ::kill(std::stoi(testing::read_file(dir.path() / "pid")), SIGKILL);
}

TEST(ChildHandle, EventsAreCountedWhileQueuedAndReleasedWhenTaken) {
  testing::TempDir dir;
  const fs::path script = dir.path() / "talker";
  testing::write_script(script, "echo one\necho two\n");
  PosixChildLauncher launcher(script.string());
  auto launched = launcher.launch();
  ASSERT_TRUE(launched) << launched.error();
  std::unique_ptr<ChildProcess> child = std::move(launched).value();
  ASSERT_TRUE(child->wait_for_exit(std::chrono::steady_clock::now() + 30s, {}));
  EXPECT_EQ(queued_child_events(), 3u) << "two lines and the end of the program";
  std::vector<std::string> lines;
  ChildEvent event;
  while (child->next_event(std::chrono::steady_clock::now() + 30s, {}, event) ==
         ChildProcess::Wait::kEvent) {
    lines.push_back(event.text);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", ""}));
  EXPECT_EQ(queued_child_events(), 0u);
}

}  // namespace
}  // namespace vantiro::desktop
