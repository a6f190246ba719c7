// The service's command line: --transcriber takes only a checked http(s) URL; --database,
// --smtp and --smtp-credentials are checked before they are kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_options.hpp"

namespace {

using vantiro::service::parse_cli;

vantiro::Result<vantiro::service::CliOptions> parse(std::vector<std::string> args) {
  args.insert(args.begin(), "vantiro-service");
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  return parse_cli(static_cast<int>(argv.size()), argv.data());
}

TEST(CliOptions, TranscriberUrlIsCheckedAndKept) {
  auto none = parse({"--port", "9000"});
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->transcriber_url.empty());

  auto good = parse({"--transcriber", "http://127.0.0.1:8000/v1"});
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(good->transcriber_url, "http://127.0.0.1:8000/v1");

  for (const char* url : {"ftp://host/", "http://me:pw@host/", "", "host:8000"}) {
    auto bad = parse({"--transcriber", url});
    ASSERT_FALSE(bad) << url;
    EXPECT_EQ(bad.error().find("pw@"), std::string::npos);
  }
  EXPECT_FALSE(parse({"--transcriber"})) << "a value is needed";
}

// A team's settings: the store and the mail server, kept as given; settings that would put
// a password on the command line's echo, or that cannot work, are refused.
TEST(CliOptions, DatabaseAndMailSettingsAreCheckedAndKept) {
  auto team = parse({"--database", "postgresql://vantiro@db:5432/vantiro", "--smtp",
                     "smtps://mail.example.com:465", "--smtp-credentials", "/etc/vantiro/smtp"});
  ASSERT_TRUE(team) << team.error();
  EXPECT_EQ(team->database, "postgresql://vantiro@db:5432/vantiro");
  EXPECT_EQ(team->smtp_url, "smtps://mail.example.com:465");
  EXPECT_EQ(team->smtp_credentials, "/etc/vantiro/smtp");
  auto keywords = parse({"--database", "host=db dbname=vantiro"});
  ASSERT_TRUE(keywords) << keywords.error();
  auto alone = parse({"--port", "9000"});
  ASSERT_TRUE(alone);
  EXPECT_TRUE(alone->database.empty());
  EXPECT_TRUE(alone->smtp_url.empty());

  const std::vector<std::vector<std::string>> refused = {
      {"--database", "/var/lib/vantiro/store.sqlite3"},   {"--database"},
      {"--smtp", "smtp://user:hunter2@mail.example.com"}, {"--smtp", "mail.example.com"},
      {"--smtp-credentials", "/etc/vantiro/smtp"},  // no server to log in to
  };
  for (const auto& args : refused) {
    auto bad = parse(args);
    ASSERT_FALSE(bad) << args[0];
    EXPECT_EQ(bad.error().find("hunter2"), std::string::npos) << bad.error();
  }
}

}  // namespace

// --help and --version count anywhere among the options, but never as an option's value.
TEST(CliOptions, HelpAndVersionAnywhereButNotAsAValue) {
  struct Case {
    std::vector<std::string> args;
    bool help;
    bool version;
  };
  const Case cases[] = {
      {{"--help"}, true, false},
      {{"-h"}, true, false},
      {{"--version"}, false, true},
      {{"--port", "9000", "--version"}, false, true},
      {{"--data", "/tmp/x", "--help"}, true, false},
      {{"--data", "--help"}, false, false},
      {{"--port", "9000"}, false, false},
  };
  for (const auto& c : cases) {
    auto options = parse(c.args);
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->help, c.help) << testing::PrintToString(c.args);
    EXPECT_EQ(options->version, c.version) << testing::PrintToString(c.args);
  }
  EXPECT_FALSE(parse({"--versions"})) << "an unknown option stays an error";
}
