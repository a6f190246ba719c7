// Verification mail over SMTP (--smtp): a local SMTP server (aiosmtpd) receives the same
// message the outbox would hold, with a link that verifies; a server that cannot be reached
// fails the registration as any failure to send does, and the log never holds the
// password; settings that would leak or cannot work are refused at start.
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "accounts/smtp_mailer.hpp"
#include "test_service.hpp"
#include "util/worker_process.hpp"

namespace vantiro::service::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr char kPython[] = "/usr/bin/python3";

bool have_aiosmtpd() {
  return std::system("/usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null") == 0;
}

// aiosmtpd's debugging server: prints each message it receives between two marker lines.
class SmtpSink {
 public:
  SmtpSink() : port_(free_port()) {
    auto started = WorkerProcess::spawn(
        {kPython, "-u", "-m", "aiosmtpd", "-n", "-l", "127.0.0.1:" + std::to_string(port_)});
    if (!started)
      throw std::runtime_error(started.error());
    process_.emplace(std::move(*started));
    // Ready once it accepts a connection.
    for (int i = 0; i < 200; ++i) {
      httplib::Client probe("127.0.0.1", port_);
      probe.set_connection_timeout(std::chrono::milliseconds(100));
      if (probe.Get("/").error() != httplib::Error::Connection)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("the SMTP sink did not start");
  }
  ~SmtpSink() { process_->kill(); }
  std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }
  // The next message it received, or "" after 30 s.
  std::string next_message() {
    std::string message;
    bool inside = false;
    while (true) {
      auto line = process_->read_line(std::chrono::seconds(30));
      if (!line)
        return "";
      if (line->find("MESSAGE FOLLOWS") != std::string::npos)
        inside = true;
      else if (line->find("END MESSAGE") != std::string::npos)
        return message;
      else if (inside)
        message += *line + "\n";
    }
  }

 private:
  int port_;
  std::optional<WorkerProcess> process_;
};

TEST(SmtpTest, TheVerificationMailReachesTheServerAndItsLinkVerifies) {
  ASSERT_TRUE(have_aiosmtpd())
      << "python3-aiosmtpd is not installed (scripts/deps/tests/service.apt; make test "
         "installs it)";
  SmtpSink sink;
  TestService service({}, 64ull << 20,
                      [&](ServiceConfig& config) { config.smtp_url = sink.url(); });
  auto http = service.client();
  json body = {{"email", "Mail@Example.com"}, {"password", "correct horse"}};
  auto registered = http->Post("/register", body.dump(), "application/json");
  ASSERT_TRUE(registered);
  ASSERT_EQ(registered->status, 200) << registered->body;

  std::string message = sink.next_message();
  EXPECT_NE(message.find("To: <mail@example.com>"), std::string::npos) << message;
  EXPECT_NE(message.find("From: Vantiro <no-reply@vantiro.localhost>"), std::string::npos);
  EXPECT_NE(message.find("Subject: Verify your Vantiro account"), std::string::npos);
  EXPECT_NE(message.find("The link works once and expires in 24 hours."), std::string::npos);
  std::smatch link;
  ASSERT_TRUE(
      std::regex_search(message, link, std::regex("vantiro://verify\\?token=([A-Za-z0-9_-]+)")))
      << message;
  auto verified = http->Get("/verify?token=" + link[1].str());
  ASSERT_TRUE(verified);
  EXPECT_EQ(verified->status, 200) << verified->body;
  EXPECT_TRUE(json::parse(verified->body).contains("api_key"));
  // Sent, not also written.
  EXPECT_TRUE(fs::is_empty(service.data() / "outbox"));
}

TEST(SmtpTest, AnUnreachableServerFailsTheRegistrationAndTheLogKeepsThePasswordOut) {
  const std::string secret = "pa55-w0rd-secret";
  fs::path data = make_temp_folder("vantiro-smtp-");
  fs::path credentials = make_temp_folder("vantiro-smtp-credentials-") / "smtp";
  {
    std::ofstream out(credentials);
    out << "mailer\n" << secret << "\n";
  }
  ::chmod(credentials.c_str(), 0600);
  int port = free_port();
  std::string nowhere = "smtp://127.0.0.1:" + std::to_string(free_port());
  auto child = WorkerProcess::spawn({VANTIRO_SERVICE_BINARY, "--port", std::to_string(port),
                                     "--data", data.string(), "--smtp", nowhere,
                                     "--smtp-credentials", credentials.string()});
  ASSERT_TRUE(child) << child.error();
  std::vector<std::string> log;
  auto read_until = [&](const std::string& text) {
    while (true) {
      auto line = child->read_line(std::chrono::seconds(30));
      if (!line)
        return false;
      log.push_back(*line);
      if (line->find(text) != std::string::npos)
        return true;
    }
  };
  ASSERT_TRUE(read_until("listening on"));
  httplib::Client http("127.0.0.1", port);
  http.set_read_timeout(std::chrono::seconds(60));
  json body = {{"email", "nomail@example.com"}, {"password", "correct horse"}};
  auto registered = http.Post("/register", body.dump(), "application/json");
  ASSERT_TRUE(registered);
  EXPECT_EQ(registered->status, 500);
  EXPECT_EQ(json::parse(registered->body).at("error"),
            "The service could not send the verification mail. Please try again.");
  EXPECT_TRUE(read_until("send the verification mail"));
  EXPECT_NE(log.back().find(nowhere), std::string::npos) << log.back();
  int status = child->terminate(std::chrono::seconds(10));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (const auto& line : log)
    EXPECT_EQ(line.find(secret), std::string::npos) << line;
  fs::remove_all(data);
  fs::remove_all(credentials.parent_path());
}

TEST(SmtpTest, SettingsThatWouldLeakOrCannotWorkAreRefused) {
  const std::pair<const char*, bool> urls[] = {
      {"smtp://mail.example.com", true},
      {"smtps://mail.example.com:465", true},
      {"smtp://[::1]:2525/", true},
      {"smtp://user:secret@mail.example.com", false},
      {"http://mail.example.com", false},
      {"smtp://", false},
      {"smtp://mail.example.com/path?x", false},
  };
  for (const auto& [url, ok] : urls) {
    auto checked = check_smtp_url(url);
    EXPECT_EQ(static_cast<bool>(checked), ok) << url;
    if (!checked) {
      EXPECT_EQ(checked.error().find("secret"), std::string::npos) << checked.error();
    }
  }

  fs::path folder = make_temp_folder("vantiro-smtp-files-");
  struct Case {
    const char* name;
    const char* text;
    mode_t mode;
    const char* expected;  // in the error, or nullptr: accepted
  };
  const Case files[] = {
      {"good", "mailer\nsecret\n", 0600, nullptr},
      {"crlf", "mailer\r\nsecret\r\n", 0400, nullptr},
      {"readable", "mailer\nsecret\n", 0644, "chmod 600"},
      {"no password", "mailer\n", 0600, "the password on the second"},
  };
  for (const auto& c : files) {
    fs::path file = folder / c.name;
    {
      std::ofstream out(file);
      out << c.text;
    }
    ::chmod(file.c_str(), c.mode);
    auto read = read_smtp_credentials(file);
    if (c.expected == nullptr) {
      ASSERT_TRUE(read) << c.name << ": " << read.error();
      EXPECT_EQ(read->user, "mailer") << c.name;
      EXPECT_EQ(read->password, "secret") << c.name;
    } else {
      ASSERT_FALSE(read) << c.name;
      EXPECT_NE(read.error().find(c.expected), std::string::npos) << read.error();
      EXPECT_EQ(read.error().find("secret"), std::string::npos) << read.error();
    }
  }
  EXPECT_FALSE(read_smtp_credentials(folder / "missing"));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vantiro::service::testing
