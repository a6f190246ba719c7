// The service's command line: --transcriber takes only a checked http(s) URL.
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
