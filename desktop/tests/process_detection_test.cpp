// Meeting detection on Linux: the probes over the process table, the table read from a
// made-up /proc tree, and the real /proc of this machine checked against the `ss` listing
// of the same sockets.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "commands/detection.hpp"
#include "platform/linux/process_posix.hpp"
#include "platform/linux/process_table_proc.hpp"
#include "tests/fake_backend.hpp"
#include "vantiro/unique_fd.hpp"

namespace vantiro::desktop {
namespace {

namespace fs = std::filesystem;
using testing::FakeProcessTable;
using testing::TempDir;
using testing::write_file;

// A folder laid out like /proc: one folder per process with comm, cmdline and fd/ links,
// and the UDP and TCP socket tables under net/.
class FakeProc {
 public:
  enum class Socket { kUdp, kUdp6, kTcp };

  explicit FakeProc(fs::path root) : root_(std::move(root)) {
    // What the kernel writes above the sockets; a table may hold no socket at all.
    const std::string heading =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode ref pointer drops\n";
    tables_ = {{"udp", heading}, {"udp6", heading}, {"tcp", heading}};
    write_tables();
    write_file(root_ / "self" / "comm", "not a process\n");  // not a number: skipped
  }

  // `args` as the program got them; `name` as the kernel keeps it.
  void add_process(int pid, const std::string& name, const std::vector<std::string>& args) {
    std::string cmdline;
    for (const auto& arg : args)
      cmdline += arg + '\0';
    write_file(dir(pid) / "comm", name + "\n");
    write_file(dir(pid) / "cmdline", cmdline);
    fs::create_directories(dir(pid) / "fd");
    // Every process has files that are no sockets.
    fs::create_symlink("/dev/null", dir(pid) / "fd" / "0");
    fs::create_symlink("pipe:[" + std::to_string(pid) + "]", dir(pid) / "fd" / "1");
  }

  // A socket that `pid` holds open as descriptor `fd`.
  void add_socket(int pid, int fd, Socket kind) {
    const unsigned long inode = next_inode_++;
    fs::create_symlink("socket:[" + std::to_string(inode) + "]",
                       dir(pid) / "fd" / std::to_string(fd));
    const char* table = kind == Socket::kUdp ? "udp" : kind == Socket::kUdp6 ? "udp6" : "tcp";
    const std::string address = kind == Socket::kUdp6 ? std::string(32, '0') : "0100007F";
    tables_[table] += "  " + std::to_string(fd) + ": " + address + ":D431 " + address +
                      ":0000 07 00000000:00000000 00:00000000 00000000  1000        0 " +
                      std::to_string(inode) + " 2 0000000000000000 0\n";
    write_tables();
  }

  // A process that ended between the listing and the reading of its files.
  void add_ended_process(int pid) { fs::create_directories(dir(pid)); }

 private:
  fs::path dir(int pid) const { return root_ / std::to_string(pid); }
  void write_tables() {
    for (const auto& [name, text] : tables_)
      write_file(root_ / "net" / name, text);
  }

  fs::path root_;
  std::map<std::string, std::string> tables_;
  unsigned long next_inode_ = 30'000;
};

using Socket = FakeProc::Socket;

struct FakeProcess {
  std::string name;
  std::vector<std::string> args;
  std::vector<Socket> sockets;
};

struct DetectionCase {
  const char* name;
  std::vector<FakeProcess> processes;
  std::vector<std::string> labels;
};

void PrintTo(const DetectionCase& detection, std::ostream* out) {
  *out << detection.name;
}

// Processes of every desktop, none of them a meeting app (some hold UDP sockets).
const std::vector<FakeProcess> kDesktop{
    {"systemd", {"/sbin/init"}, {}},
    {"avahi-daemon", {"avahi-daemon: running"}, {Socket::kUdp, Socket::kUdp6}},
    {"kworker/0:1", {}, {}},
    {"bash", {"bash"}, {}},
};

class ProcDetection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(ProcDetection, AnswersTheProbesThatMatchInTableOrder) {
  TempDir dir;
  FakeProc proc(dir.path());
  int pid = 100;
  std::vector<FakeProcess> processes = kDesktop;
  processes.insert(processes.end(), GetParam().processes.begin(), GetParam().processes.end());
  for (const auto& process : processes) {
    proc.add_process(++pid, process.name, process.args);
    int fd = 10;
    for (auto socket : process.sockets)
      proc.add_socket(pid, ++fd, socket);
  }
  proc.add_ended_process(++pid);
  ProcProcessTable table(dir.path());
  EXPECT_EQ(detect_meeting_apps(table, linux_probes()), GetParam().labels);
}

const std::vector<std::string> kSlackMain{"/usr/lib/slack/slack", "--no-sandbox"};
const std::vector<std::string> kSlackRenderer{"/usr/lib/slack/slack", "--type=renderer",
                                              "--enable-crash-reporter"};

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcDetection,
    ::testing::Values(
        DetectionCase{"nothing", {}, {}},
        DetectionCase{
            "zoom_in_a_meeting", {{"zoom", {"/opt/zoom/zoom"}, {Socket::kUdp}}}, {"Zoom"}},
        DetectionCase{"zoom_without_a_socket", {{"zoom", {"/opt/zoom/zoom"}, {}}}, {}},
        DetectionCase{"zoom_with_tcp_only", {{"zoom", {"/opt/zoom/zoom"}, {Socket::kTcp}}}, {}},
        DetectionCase{"name_case_ignored_ipv6",
                      {{"ZoomWebinar", {"/opt/zoom/ZoomWebinar"}, {Socket::kUdp6}}},
                      {"Zoom"}},
        DetectionCase{"name_must_start_with_it", {{"myzoom", {"myzoom"}, {Socket::kUdp}}}, {}},
        DetectionCase{"command_line_alone_is_no_name",
                      {{"electron", {"/opt/zoom/zoom"}, {Socket::kUdp}}},
                      {}},
        DetectionCase{"teams_and_zoom_in_table_order",
                      {{"teams-for-linux", {"teams-for-linux"}, {Socket::kUdp}},
                       {"zoom", {"zoom"}, {Socket::kUdp}}},
                      {"Zoom", "Microsoft Teams"}},
        DetectionCase{"chromium",
                      {{"chromium-browse", {"chromium"}, {Socket::kUdp}}},
                      {"Google Meet (Chrome)"}},
        DetectionCase{"chrome",
                      {{"chrome", {"/opt/google/chrome/chrome"}, {Socket::kUdp6}}},
                      {"Google Meet (Chrome)"}},
        DetectionCase{
            "webex_host", {{"CiscoCollabHost", {"CiscoCollabHost"}, {Socket::kUdp}}}, {"Webex"}},
        DetectionCase{"slack_socket_only", {{"slack", kSlackMain, {Socket::kUdp}}}, {}},
        DetectionCase{
            "slack_renderer_only", {{"slack", kSlackMain, {}}, {"slack", kSlackRenderer, {}}}, {}},
        DetectionCase{"slack_both",
                      {{"slack", kSlackMain, {Socket::kUdp}}, {"slack", kSlackRenderer, {}}},
                      {"Slack Huddle"}},
        DetectionCase{"slack_renderer_words_in_the_wrong_order",
                      {{"slack", {"--type=renderer", "slack"}, {Socket::kUdp}}},
                      {}},
        DetectionCase{"slack_renderer_case_counts",
                      {{"slack", kSlackMain, {Socket::kUdp}},
                       {"Slack", {"/opt/Slack", "--type=renderer"}, {}}},
                      {}},
        DetectionCase{
            "all",
            {{"zoom", {"zoom"}, {Socket::kUdp}},
             {"teams", {"teams"}, {Socket::kUdp}},
             {"chrome", {"chrome"}, {Socket::kUdp}},
             {"webex", {"webex"}, {Socket::kUdp6}},
             {"slack", kSlackMain, {Socket::kUdp}},
             {"slack", kSlackRenderer, {}}},
            {"Zoom", "Microsoft Teams", "Google Meet (Chrome)", "Webex", "Slack Huddle"}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(ProcProcessTable, ReadsNamesCommandLinesAndUdpHolders) {
  TempDir dir;
  FakeProc proc(dir.path());
  proc.add_process(7, "slack", {"/usr/lib/slack/slack", "--type=renderer", "a b"});
  proc.add_process(8, "zoom", {"zoom"});
  proc.add_socket(8, 40, Socket::kUdp6);
  proc.add_process(9, "sshd", {"sshd"});
  proc.add_socket(9, 3, Socket::kTcp);
  proc.add_ended_process(10);
  ProcProcessTable table(dir.path());

  std::map<int, std::string> names;
  for (const auto& process : table.processes())
    names[process.pid] = process.name;
  EXPECT_EQ(names, (std::map<int, std::string>{{7, "slack"}, {8, "zoom"}, {9, "sshd"}}));
  EXPECT_EQ(table.command_line(7), "/usr/lib/slack/slack --type=renderer a b");
  EXPECT_EQ(table.command_line(10), "");
  EXPECT_EQ(table.command_line(11), "");
  const std::vector<int> asked{7, 8, 9, 10, 11};
  EXPECT_EQ(table.udp_socket_holders(asked), std::vector<int>{8});
}

// A desktop runs hundreds of processes with thousands of open files: only those named like
// a meeting app have their files looked at, and command lines are read only for a probe
// whose socket was found.
TEST(ProcessDetection, LooksOnlyAtWhatAProbeNeeds) {
  class CountingTable final : public ProcessTable {
   public:
    FakeProcessTable inner;
    std::vector<int> socket_questions;
    int command_lines_read = 0;
    std::vector<RunningProcess> processes() override { return inner.processes(); }
    std::string command_line(int pid) override {
      ++command_lines_read;
      return inner.command_line(pid);
    }
    std::vector<int> udp_socket_holders(std::span<const int> pids) override {
      socket_questions.insert(socket_questions.end(), pids.begin(), pids.end());
      return inner.udp_socket_holders(pids);
    }
  };
  CountingTable table;
  table.inner.entries = {{1, {"systemd", "/sbin/init", false}},
                         {2, {"avahi-daemon", "avahi-daemon", true}},
                         {3, {"zoom", "zoom", true}},
                         {4, {"slack", "slack --no-sandbox", false}}};
  EXPECT_EQ(detect_meeting_apps(table, linux_probes()), std::vector<std::string>{"Zoom"});
  EXPECT_EQ(table.socket_questions, (std::vector<int>{3, 4}));
  EXPECT_EQ(table.command_lines_read, 0) << "no Slack socket, so no renderer to look for";

  table.inner.entries[4].holds_udp_socket = true;
  EXPECT_EQ(detect_meeting_apps(table, linux_probes()), std::vector<std::string>{"Zoom"});
  EXPECT_EQ(table.command_lines_read, 4) << "every command line once";
}

TEST(ProcessDetection, TheCommandAnswersFromTheProcessTable) {
  testing::FakeBackend fake;
  fake.processes->entries = {{41, {"teams", "teams", true}}};
  auto reply = testing::call(fake.commands(), "detect_meeting_apps", Json::object());
  ASSERT_TRUE(reply.ok()) << reply.error;
  EXPECT_EQ(reply.value, Json::array({"Microsoft Teams"}));
}

// --- This machine -----------------------------------------------------------------------

// A child of the test under a meeting app's name, holding a socket of its own until the
// test ends.
class NamedChild {
 public:
  NamedChild(const char* name, int socket_type) {
    int ready[2];
    if (::pipe(ready) != 0)
      return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      const int fd = ::socket(AF_INET, socket_type, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      if (socket_type == SOCK_STREAM)
        ::listen(fd, 1);
      ::prctl(PR_SET_NAME, name);
      const char done = 1;
      if (::write(ready[1], &done, 1) != 1)
        ::_exit(1);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    // Named and holding its socket once it wrote; a child that died first closed the pipe.
    char done = 0;
    ready_ = pid_ > 0 && retry_eintr([&] { return ::read(ready[0], &done, 1); }) == 1;
    ::close(ready[0]);
  }
  ~NamedChild() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  NamedChild(const NamedChild&) = delete;
  NamedChild& operator=(const NamedChild&) = delete;
  bool started() const { return ready_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

struct CrossCheck {
  const char* name;  // the child's process name
  int socket_type;
  const char* ss_pattern;  // how `ss -uap` shows a socket of that app
  std::vector<std::string> labels;
};

void PrintTo(const CrossCheck& check, std::ostream* out) {
  *out << check.name;
}

// This machine's table with one process only in view: whatever else runs here (another
// test's child, a real meeting app) changes nothing.
class OneProcessOf final : public ProcessTable {
 public:
  OneProcessOf(ProcessTable& table, int pid) : table_(table), pid_(pid) {}
  std::vector<RunningProcess> processes() override {
    auto all = table_.processes();
    std::erase_if(all, [&](const RunningProcess& process) { return process.pid != pid_; });
    return all;
  }
  std::string command_line(int pid) override { return table_.command_line(pid); }
  std::vector<int> udp_socket_holders(std::span<const int> pids) override {
    return table_.udp_socket_holders(pids);
  }

 private:
  ProcessTable& table_;
  int pid_;
};

class RealProcAgainstSs : public ::testing::TestWithParam<CrossCheck> {};

// The same sockets as `ss` lists them with their processes: where ss shows the app's UDP
// socket held by the child, the process table finds the child's meeting.
TEST_P(RealProcAgainstSs, FindsTheSocketsSsLists) {
  PosixCommandRunner shell;
  if (!probe_command_matches(shell.run("command -v ss")))
    GTEST_SKIP() << "ss (iproute2) is not installed";
  NamedChild child(GetParam().name, GetParam().socket_type);
  ASSERT_TRUE(child.started());
  const std::string listed = "ss -H -uap 2>/dev/null | grep -iE '\\(\\(\"" +
                             std::string(GetParam().ss_pattern) +
                             "[^\"]*\",pid=" + std::to_string(child.pid()) + ",' | head -1";
  const bool ss_lists_it = probe_command_matches(shell.run(listed));
  ProcProcessTable table;
  OneProcessOf child_only(table, child.pid());
  ASSERT_EQ(child_only.processes().size(), 1u);
  const auto labels = detect_meeting_apps(child_only, linux_probes());
  EXPECT_EQ(labels, GetParam().labels);
  EXPECT_EQ(ss_lists_it, !labels.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Apps, RealProcAgainstSs,
    ::testing::Values(
        CrossCheck{"zoom", SOCK_DGRAM, "zoom", {"Zoom"}},
        CrossCheck{"teams-for-linux", SOCK_DGRAM, "teams", {"Microsoft Teams"}},
        CrossCheck{"chromium-browse", SOCK_DGRAM, "(chrome|chromium)", {"Google Meet (Chrome)"}},
        CrossCheck{"CiscoCollabHost", SOCK_DGRAM, "(webex|ciscocollab)", {"Webex"}},
        CrossCheck{"zoom", SOCK_STREAM, "zoom", {}}, CrossCheck{"myzoom", SOCK_DGRAM, "zoom", {}}),
    [](const auto& test_case) {
      std::string name = std::string(test_case.param.name) +
                         (test_case.param.socket_type == SOCK_DGRAM ? "_udp" : "_tcp");
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

}  // namespace
}  // namespace vantiro::desktop
