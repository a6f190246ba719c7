// Where the chosen screen's token is kept, and what is kept there.
#include "wayland/screen_cast_token_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "scoped_env.hpp"
#include "test_support.hpp"

namespace vantiro::recorder::linux_platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Checks where the screen token is stored, with which permissions, and which strings count as a
// token. The path test only computes a path from the environment and touches no file. The other
// tests pass their own path inside a temporary folder, so they neither read nor change the token
// of the user running them.
TEST(ScreenCastTokenStore, TheTokenLivesInTheUsersStateFolder) {
  struct Case {
    std::optional<std::string> state_home;
    std::optional<std::string> home;
    std::string expected;  // empty: an error
  };
  const Case cases[] = {
      {"/s", "/h", "/s/vantiro/screen-cast-token"},
      {std::nullopt, "/h", "/h/.local/state/vantiro/screen-cast-token"},
      // A relative XDG_STATE_HOME does not count.
      {"relative/state", "/h", "/h/.local/state/vantiro/screen-cast-token"},
      {std::nullopt, std::nullopt, ""},
      {std::nullopt, "relative", ""},
  };
  for (const auto& c : cases) {
    // Both variables are set or unset in each case, so the machine's own values cannot leak in;
    // they come back at the end of each pass.
    const ScopedEnv env{{"XDG_STATE_HOME", c.state_home}, {"HOME", c.home}};
    const auto path = restore_token_path();
    if (c.expected.empty()) {
      EXPECT_FALSE(path) << c.home.value_or("(unset)");
    } else {
      ASSERT_TRUE(path) << path.error();
      EXPECT_EQ(path->string(), c.expected);
    }
  }
}

TEST(ScreenCastTokenStore, AKeptTokenIsPrivateAndReadBack) {
  TempDir dir;
  const std::filesystem::path file = dir.file("state/vantiro/screen-cast-token");
  // Neither the file nor its folders exist yet: that reads as no token, and the write below has to
  // create the folders.
  EXPECT_EQ(read_restore_token(file), std::nullopt);
  ASSERT_TRUE(write_restore_token(file, "0b6c1e2a-7f3d-4c5b-9a8e-1d2c3b4a5f60"));
  EXPECT_EQ(read_restore_token(file), "0b6c1e2a-7f3d-4c5b-9a8e-1d2c3b4a5f60");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0600U);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700U);
  // A new token replaces the old one whole.
  ASSERT_TRUE(write_restore_token(file, "short"));
  // Shorter than the first token on purpose: a write over the old text without truncation would
  // leave its tail behind.
  EXPECT_EQ(read_restore_token(file), "short");
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".new"));
}

TEST(ScreenCastTokenStore, WhatIsNotATokenIsNeitherKeptNorOffered) {
  TempDir dir;
  const std::filesystem::path file = dir.file("vantiro/screen-cast-token");
  for (const std::string& bad :
       {std::string(), std::string("two words"), std::string("line\nbreak"), std::string(513, 'a'),
        std::string("tab\there")}) {
    EXPECT_FALSE(write_restore_token(file, bad)) << bad;
    std::filesystem::create_directories(file.parent_path());
    // Goes round write_restore_token to show that reading checks the content too. The temporary
    // stream closes at the end of the statement, so the text is on file before it is read.
    std::ofstream(file) << bad;
    EXPECT_EQ(read_restore_token(file), std::nullopt) << bad;
  }
  // The longest token allowed; the 513 characters above are one too many.
  EXPECT_TRUE(is_valid_restore_token(std::string(512, 'a')));
}

}  // namespace
}  // namespace vantiro::recorder::linux_platform
