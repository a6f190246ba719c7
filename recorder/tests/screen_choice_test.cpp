// Which screen source a session needs and where the chosen screen's token is kept.
#include "screen_choice.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "test_support.hpp"

namespace vantiro::recorder::linux_platform {
namespace {

using testing::TempDir;

// Sets (or with nullopt unsets) environment variables for one scope.
class ScopedEnv {
 public:
  // Notes each variable's old value before changing it. The value is copied into a string because
  // the pointer from getenv may not survive the setenv that follows. A variable that was unset is
  // kept as nullopt, apart from one that was set but empty.
  ScopedEnv(std::initializer_list<std::pair<const char*, std::optional<std::string>>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
      if (value)
        ::setenv(name, value->c_str(), 1);
      else
        ::unsetenv(name);
    }
  }
  // Puts the old values back, and removes the variables that did not exist before instead of
  // leaving them empty.
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  // In the order given to the constructor, which is also the order of restoring. A name should be
  // listed once: a second entry would save the value set by the first and put that back last.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ScreenChoice, TheSessionTypeDecidesTheSource) {
  struct Case {
    std::optional<std::string> wayland_display;
    std::optional<std::string> session_type;
    bool wayland;
  };
  // WAYLAND_DISPLAY wins where the two disagree: "wayland-1" with "x11" is Wayland. Without it the
  // session type decides, and with neither the answer is no. An empty WAYLAND_DISPLAY does not
  // make a "tty" session Wayland.
  const Case cases[] = {
      {"wayland-0", std::nullopt, true},
      {std::nullopt, "wayland", true},
      {"wayland-1", "x11", true},
      {std::nullopt, "x11", false},
      {"", "tty", false},
      {std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const ScopedEnv env{{"WAYLAND_DISPLAY", c.wayland_display},
                        {"XDG_SESSION_TYPE", c.session_type}};
    EXPECT_EQ(is_wayland_session(), c.wayland)
        << c.wayland_display.value_or("(unset)") << " " << c.session_type.value_or("(unset)");
  }
}

TEST(ScreenChoice, TheTokenLivesInTheUsersStateFolder) {
  struct Case {
    std::optional<std::string> state_home;
    std::optional<std::string> home;
    std::string expected;  // empty: an error
  };
  // An absolute XDG_STATE_HOME is used as it is, while HOME gets ".local/state" added first. With
  // no absolute folder in either there is an error, not a path relative to the working directory.
  const Case cases[] = {
      {"/s", "/h", "/s/vantiro/screen-cast-token"},
      {std::nullopt, "/h", "/h/.local/state/vantiro/screen-cast-token"},
      // A relative XDG_STATE_HOME does not count.
      {"relative/state", "/h", "/h/.local/state/vantiro/screen-cast-token"},
      {std::nullopt, std::nullopt, ""},
      {std::nullopt, "relative", ""},
  };
  for (const auto& c : cases) {
    const ScopedEnv env{{"XDG_STATE_HOME", c.state_home}, {"HOME", c.home}};
    const auto path = restore_token_path();
    if (c.expected.empty()) {
      EXPECT_FALSE(path) << c.home.value_or("(unset)");
    } else {
      // Stops here on an error, since the next line reads the path out of the result.
      ASSERT_TRUE(path) << path.error();
      EXPECT_EQ(path->string(), c.expected);
    }
  }
}

TEST(ScreenChoice, AKeptTokenIsPrivateAndReadBack) {
  TempDir dir;
  const std::filesystem::path file = dir.file("state/vantiro/screen-cast-token");
  // A missing file is the normal state before the first choice of a screen, so it gives no token.
  EXPECT_EQ(read_restore_token(file), std::nullopt);
  ASSERT_TRUE(write_restore_token(file, "0b6c1e2a-7f3d-4c5b-9a8e-1d2c3b4a5f60"));
  EXPECT_EQ(read_restore_token(file), "0b6c1e2a-7f3d-4c5b-9a8e-1d2c3b4a5f60");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600U);
  // The folder made by the write is closed to other users as well, not just the file in it.
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700U);
  // A new token replaces the old one whole.
  ASSERT_TRUE(write_restore_token(file, "short"));
  EXPECT_EQ(read_restore_token(file), "short");
  // No file with the ".new" suffix may stay beside the token once the write has succeeded.
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".new"));
}

TEST(ScreenChoice, WhatIsNotATokenIsNeitherKeptNorOffered) {
  TempDir dir;
  const std::filesystem::path file = dir.file("vantiro/screen-cast-token");
  for (const std::string& bad :
       {std::string(), std::string("two words"), std::string("line\nbreak"), std::string(513, 'a'),
        std::string("tab\there")}) {
    EXPECT_FALSE(write_restore_token(file, bad)) << bad;
    // The refused write cannot be counted on to have made the folder, and the stream below does
    // not create one. On later passes the folder exists, which is no error.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << bad;
    EXPECT_EQ(read_restore_token(file), std::nullopt) << bad;
  }
  // Tests the limit from the inside: 512 characters pass, 513 are refused above.
  EXPECT_TRUE(is_valid_restore_token(std::string(512, 'a')));
}

}  // namespace
}  // namespace vantiro::recorder::linux_platform
