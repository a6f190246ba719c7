// The service as its systemd user unit runs it: log lines the journal understands (the
// priority instead of a time stamp, on the journal's own stream only), and the readiness
// and stop notices of a Type=notify unit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "test_service.hpp"
#include "util/log.hpp"
#include "util/worker_process.hpp"
#include "vantiro/unique_fd.hpp"

namespace vantiro::service::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// JOURNAL_STREAM's value for the file open on `fd`, as systemd writes it.
std::string journal_stream_of(int fd, long long device_offset = 0, long long inode_offset = 0) {
  struct stat info {};
  EXPECT_EQ(::fstat(fd, &info), 0);
  return std::to_string(static_cast<unsigned long long>(info.st_dev) + device_offset) + ":" +
         std::to_string(static_cast<unsigned long long>(info.st_ino) + inode_offset);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class TempFolderTest : public ::testing::Test {
 protected:
  ~TempFolderTest() override { fs::remove_all(folder); }
  fs::path folder = make_temp_folder("vantiro-systemd-test-");
};

// --- Which stream is the journal --------------------------------------------------------

using JournalStreamTest = TempFolderTest;

TEST_F(JournalStreamTest, OnlyTheStreamTheVariableNamesIsTheJournal) {
  UniqueFd file(::open((folder / "log").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  ASSERT_TRUE(file.valid());
  const std::string own = journal_stream_of(file.get());
  struct Case {
    const char* what;
    std::optional<std::string> value;
    LogStyle style;
  };
  const Case cases[] = {
      {"its own device and inode", own, LogStyle::kJournal},
      {"unset", std::nullopt, LogStyle::kTimestamped},
      {"another file on the same device", journal_stream_of(file.get(), 0, 1),
       LogStyle::kTimestamped},
      {"the same inode on another device", journal_stream_of(file.get(), 1, 0),
       LogStyle::kTimestamped},
      {"empty", "", LogStyle::kTimestamped},
      {"no colon", own.substr(0, own.find(':')), LogStyle::kTimestamped},
      {"no inode", own.substr(0, own.find(':') + 1), LogStyle::kTimestamped},
      {"no device", own.substr(own.find(':')), LogStyle::kTimestamped},
      {"trailing text", own + "x", LogStyle::kTimestamped},
      {"a third field", own + ":1", LogStyle::kTimestamped},
      {"negative", "-" + own, LogStyle::kTimestamped},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(log_style_for(file.get(), c.value ? c.value->c_str() : nullptr), c.style)
        << c.what << ": " << c.value.value_or("(unset)");
  }
  // A descriptor that is not open is no journal, whatever the variable says.
  EXPECT_EQ(log_style_for(-1, own.c_str()), LogStyle::kTimestamped);
}

TEST(LogLineFormat, TheJournalGetsThePriorityATerminalTheTime) {
  struct Case {
    LogStyle style;
    LogPriority priority;
    const char* line;
  };
  const Case cases[] = {
      {LogStyle::kJournal, LogPriority::kError, "<3>store failed\n"},
      {LogStyle::kJournal, LogPriority::kWarning, "<4>store failed\n"},
      {LogStyle::kJournal, LogPriority::kInfo, "<6>store failed\n"},
      {LogStyle::kTimestamped, LogPriority::kError, "2026-01-02T03:04:05Z store failed\n"},
      {LogStyle::kTimestamped, LogPriority::kInfo, "2026-01-02T03:04:05Z store failed\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_log_line(c.style, c.priority, "store failed", "2026-01-02T03:04:05Z"), c.line);
  }
}

// --- The real program -------------------------------------------------------------------

// Runs the program with standard output on a pipe that JOURNAL_STREAM names, as systemd
// starts a unit whose output goes to the journal.
constexpr char kOnTheJournal[] = "JOURNAL_STREAM=$(stat -L -c %d:%i /proc/$$/fd/1) exec \"$@\"";

// Reads the program's lines up to the one that announces the port; all of them in `seen`.
bool wait_for_announcement(WorkerProcess& service, int port, std::vector<std::string>& seen) {
  const std::string announcement =
      "vantiro-service listening on http://127.0.0.1:" + std::to_string(port);
  while (true) {
    auto line = service.read_line(30s);
    if (!line)
      return false;
    seen.push_back(*line);
    if (line->find(announcement) != std::string::npos)
      return true;
  }
}

using ServiceLogTest = TempFolderTest;

TEST_F(ServiceLogTest, LinesOnTheJournalCarryTheirPriorityInsteadOfATime) {
  const int port = free_port();
  auto service =
      WorkerProcess::spawn({"/bin/sh", "-c", kOnTheJournal, "sh", VANTIRO_SERVICE_BINARY, "--port",
                            std::to_string(port), "--data", (folder / "data").string()});
  ASSERT_TRUE(service) << service.error();
  std::vector<std::string> lines;
  ASSERT_TRUE(wait_for_announcement(*service, port, lines));
  EXPECT_EQ(lines.back(),
            "<6>vantiro-service listening on http://127.0.0.1:" + std::to_string(port));
  for (const auto& line : lines)
    EXPECT_EQ(line.rfind("<6>", 0), 0u) << line;
  int status = service->terminate(10s);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ServiceLogTest, LinesElsewhereKeepTheirTimeWhateverTheVariableSays) {
  // The variable names a stream the program does not write to (this test's own standard
  // error): a unit's stream handed on to a program that writes to a file or a terminal.
  const int port = free_port();
  auto service = WorkerProcess::spawn(
      {"/usr/bin/env", "JOURNAL_STREAM=" + journal_stream_of(STDERR_FILENO), VANTIRO_SERVICE_BINARY,
       "--port", std::to_string(port), "--data", (folder / "data").string()});
  ASSERT_TRUE(service) << service.error();
  std::vector<std::string> lines;
  ASSERT_TRUE(wait_for_announcement(*service, port, lines));
  const std::regex timestamped(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ vantiro-service listening on http://127\.0\.0\.1:\d+)");
  EXPECT_TRUE(std::regex_match(lines.back(), timestamped)) << lines.back();
  service->terminate(10s);
}

TEST_F(ServiceLogTest, TheErrorThatEndsTheProgramIsAnErrorOnTheJournal) {
  const fs::path stderr_file = folder / "stderr";
  struct Case {
    bool on_journal;
    const char* expected;
  };
  for (const Case c : {Case{true, "<3>vantiro-service: --port needs a number from 1 to 65535\n"},
                       Case{false, "vantiro-service: --port needs a number from 1 to 65535\n"}}) {
    UniqueFd file(::open(stderr_file.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600));
    ASSERT_TRUE(file.valid());
    const std::string variable =
        c.on_journal ? "JOURNAL_STREAM=" + journal_stream_of(file.get()) + " " : "";
    // The shell truncates the same file again: its device and inode stay.
    const std::string command =
        variable + "'" VANTIRO_SERVICE_BINARY "' --port none 2>'" + stderr_file.string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_EQ(read_file(stderr_file), c.expected);
  }
}

// --- Readiness --------------------------------------------------------------------------

// A datagram socket of the test's own, where NOTIFY_SOCKET sends the program's notices.
class NotifySocket {
 public:
  explicit NotifySocket(const fs::path& path)
      : fd_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    EXPECT_LT(text.size(), sizeof address.sun_path);
    text.copy(address.sun_path, sizeof address.sun_path - 1);
    bound_ = ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  bool bound() const { return bound_; }

  // The next notice, or nothing when none came within `limit` (a program that never sends
  // one must not hang the test).
  std::optional<std::string> next(std::chrono::milliseconds limit) {
    pollfd ready{fd_.get(), POLLIN, 0};
    if (retry_eintr([&] { return ::poll(&ready, 1, static_cast<int>(limit.count())); }) != 1)
      return std::nullopt;
    char buffer[4096];
    const ssize_t n = retry_eintr([&] { return ::recv(fd_.get(), buffer, sizeof buffer, 0); });
    if (n < 0)
      return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
  }

 private:
  UniqueFd fd_;
  bool bound_ = false;
};

using ServiceNotifyTest = TempFolderTest;

TEST_F(ServiceNotifyTest, SaysReadyOnceItAcceptsConnectionsAndStoppingOnSigterm) {
  NotifySocket notices(folder / "notify");
  ASSERT_TRUE(notices.bound());
  const int port = free_port();
  auto service = WorkerProcess::spawn(
      {"/usr/bin/env", "NOTIFY_SOCKET=" + (folder / "notify").string(), VANTIRO_SERVICE_BINARY,
       "--port", std::to_string(port), "--data", (folder / "data").string()});
  ASSERT_TRUE(service) << service.error();

  auto ready = notices.next(30s);
  ASSERT_TRUE(ready) << "no notice from the service";
  EXPECT_EQ(*ready, "READY=1");
  // At once, without waiting for any log line: a unit ordered after the service may start
  // now and talk to it.
  httplib::Client http("127.0.0.1", port);
  // A sign-in hashes even for an unknown account, which under the sanitizers on a busy
  // machine can take longer than the client's usual 5 s: the question here is only
  // whether the connection is taken.
  http.set_read_timeout(60s);
  auto answer = http.Post("/login", R"({"email":"x@example.com","password":"whatever1"})",
                          "application/json");
  ASSERT_TRUE(answer) << "the service did not answer after READY=1: "
                      << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 401);

  int status = service->terminate(10s);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  auto stopping = notices.next(5s);
  ASSERT_TRUE(stopping) << "no notice of the stop";
  EXPECT_EQ(*stopping, "STOPPING=1");
  EXPECT_FALSE(notices.next(0ms)) << "a notice more than expected";
}

}  // namespace
}  // namespace vantiro::service::testing
