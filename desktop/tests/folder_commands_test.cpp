/*
 * Tests the two folder commands, move_dir and open_recordings_folder, against real temporary
 * folders that stand in for the user's home. Most tests go through the command table with a fake
 * environment and program starter, so HOME is a map entry and an opened folder is a recorded call.
 * The path joining is also tested alone on plain strings, and a final test runs the real starter
 * with a scripted opener. The commands differ in one rule: only move_dir falls back to the account
 * database when HOME is unset.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "commands/folder_commands.hpp"
#include "commands/home_paths.hpp"
#include "platform/linux/process_posix.hpp"
#include "tests/fake_backend.hpp"

namespace vantiro::desktop {
namespace {

namespace fs = std::filesystem;
using testing::call;

class MoveDir : public ::testing::Test {
 protected:
  void SetUp() override { fake.env->variables["HOME"] = home.path().string(); }
  CommandReply move(const std::string& from, const std::string& to) {
    return call(fake.commands(), "move_dir", {{"from", from}, {"to", to}});
  }
  std::string at(const std::string& rel) const { return (home.path() / rel).string(); }

  testing::TempDir home;
  testing::FakeBackend fake;
};

// None of users/u7/meetings exists beforehand, so the command has to create the target's parents
// as well as move the folder.
TEST_F(MoveDir, MovesIntoAFolderThatDoesNotExistYet) {
  testing::write_file(home.path() / "Vantiro/meetings/m1/slides.pptx", "deck");
  auto reply = move("Vantiro/meetings/m1", "Vantiro/users/u7/meetings/m1");
  ASSERT_TRUE(reply.ok()) << reply.error;
  EXPECT_TRUE(reply.value.is_null());
  EXPECT_EQ(testing::read_file(home.path() / "Vantiro/users/u7/meetings/m1/slides.pptx"), "deck");
  EXPECT_FALSE(fs::exists(home.path() / "Vantiro/meetings/m1"));
}

TEST_F(MoveDir, RefusalsNameTheFullPath) {
  fs::create_directories(home.path() / "a");
  fs::create_directories(home.path() / "b");
  // Moving a folder onto itself is refused by the same rule, since the source is then an existing
  // target.
  EXPECT_EQ(move("a", "a").error, "target already exists: " + at("a"));
  EXPECT_EQ(move("a", "b").error, "target already exists: " + at("b"));
  EXPECT_EQ(move("missing", "also-missing").error, "source does not exist: " + at("missing"));
  EXPECT_TRUE(fs::exists(home.path() / "a"));
}

TEST_F(MoveDir, MovesAFileTooAndFailsWithTheFileSystemText) {
  testing::write_file(home.path() / "note.txt", "x");
  ASSERT_TRUE(move("note.txt", "kept/note.txt").ok());
  EXPECT_TRUE(fs::exists(home.path() / "kept/note.txt"));

  // A parent that is a file cannot hold the target.
  testing::write_file(home.path() / "dir-src/f", "x");
  testing::write_file(home.path() / "plainfile", "x");
  auto reply = move("dir-src", "plainfile/inside");
  EXPECT_EQ(reply.status, CommandReply::Status::kFailed);
  EXPECT_NE(reply.error.find("os error"), std::string::npos) << reply.error;
}

TEST_F(MoveDir, UsesTheAccountDatabaseWhenHomeIsUnsetAndFailsWithoutEither) {
  fake.env->variables.erase("HOME");
  fake.env->home_in_account_db = home.path().string();
  fs::create_directories(home.path() / "old");
  ASSERT_TRUE(move("old", "new").ok());
  EXPECT_TRUE(fs::exists(home.path() / "new"));

  fake.env->home_in_account_db.reset();
  EXPECT_EQ(move("new", "newer").error, "no home dir");
}

TEST_F(MoveDir, PathsThatLeaveTheHomeFolderAreRefused) {
  fs::create_directories(home.path() / "a");
  // The pairs place the escape in the target, the source, the source and the target, first by `..`
  // and then by absolute path, so checking just one argument would fail here.
  for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"a", "../escaped"}, {"../../etc", "a2"}, {"/tmp", "a3"}, {"a", "/tmp/x"}}) {
    auto reply = move(from, to);
    EXPECT_EQ(reply.status, CommandReply::Status::kFailed) << from << " -> " << to;
    EXPECT_NE(reply.error.find("outside the home folder"), std::string::npos) << reply.error;
  }
  EXPECT_TRUE(fs::exists(home.path() / "a"));
  // An absolute path inside the home folder stands for itself.
  EXPECT_TRUE(move(at("a"), "b").ok());
}

TEST(JoinInsideHome, ComparesWholeComponents) {
  // `../anna/x` leads to /home/anna/x, which begins with the text /home/ann yet lies in another
  // folder, so a plain prefix comparison would accept it.
  EXPECT_FALSE(join_inside_home("/home/ann", "../anna/x").ok());
  // Accepted because x/../y ends at /home/ann/y. The result keeps the `..` as given, and the
  // trailing slash of the home path is not doubled.
  EXPECT_EQ(join_inside_home("/home/ann/", "x/../y").value(), "/home/ann/x/../y");
  EXPECT_EQ(join_inside_home("/home/ann", "").value(), "/home/ann/");
}

// HOME is not set by this fixture, so each test decides what the command finds.
class OpenRecordingsFolder : public ::testing::Test {
 protected:
  testing::TempDir home;
  testing::FakeBackend fake;
};

TEST_F(OpenRecordingsFolder, CreatesTheFolderAndHandsItToTheOpener) {
  fake.env->variables["HOME"] = home.path().string();
  auto reply = call(fake.commands(), "open_recordings_folder", {{"rel", "Vantiro/recordings"}});
  ASSERT_TRUE(reply.ok()) << reply.error;
  EXPECT_TRUE(fs::is_directory(home.path() / "Vantiro/recordings"));
  ASSERT_EQ(fake.programs->started.size(), 1u);
  EXPECT_EQ(fake.programs->started[0].first, "xdg-open");
  EXPECT_EQ(fake.programs->started[0].second,
            std::vector<std::string>{(home.path() / "Vantiro/recordings").string()});

  // An empty rel means the home folder itself, passed on with the trailing slash that joining an
  // empty path leaves.
  ASSERT_TRUE(call(fake.commands(), "open_recordings_folder", {{"rel", ""}}).ok());
  EXPECT_EQ(fake.programs->started[1].second, std::vector<std::string>{home.path().string() + "/"});
}

TEST_F(OpenRecordingsFolder, HomeUnsetOrOpenerMissingFail) {
  fake.env->home_in_account_db = home.path().string();  // no fallback for this command
  EXPECT_EQ(call(fake.commands(), "open_recordings_folder", {{"rel", "x"}}).error,
            "environment variable not found");

  fake.env->variables["HOME"] = home.path().string();
  fake.programs->failure = "No such file or directory (os error 2)";
  EXPECT_EQ(call(fake.commands(), "open_recordings_folder", {{"rel", "x"}}).error,
            "No such file or directory (os error 2)");
}

// The real starter with a fake xdg-open first on PATH.
TEST(PosixProgramStarterTest, StartsTheOpenerThroughPathWithTheFolderAsOnlyArgument) {
  testing::TempDir bin;
  testing::TempDir home;
  const fs::path log = bin.path() / "opened.txt";
  // printf repeats its format for each argument, so one folder logs the count 1 and then the path,
  // while a path split at its space would log 2. The log is written under a .tmp name and then
  // renamed, so the loop below cannot see it half written.
  testing::write_script(bin.path() / "xdg-open", "printf '%s|' \"$#\" \"$@\" > '" + log.string() +
                                                     ".tmp'\nmv '" + log.string() + ".tmp' '" +
                                                     log.string() + "'\n");
  // The script calls mv, so the system folders stay on PATH behind the fake one.
  testing::ScopedEnv path("PATH", bin.path().string() + ":/usr/bin:/bin");

  testing::FakeEnvironment env;
  env.variables["HOME"] = home.path().string();
  PosixProgramStarter starter;
  auto reply = open_recordings_folder(env, starter, "xdg-open", "Vantiro/my recordings");
  ASSERT_TRUE(reply.ok()) << reply.error();

  // The script may still be running when the command returns, so the log is polled up to 200 times
  // at 10 ms, about 2 seconds in all.
  for (int i = 0; i < 200 && !fs::exists(log); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(testing::read_file(log), "1|" + (home.path() / "Vantiro/my recordings").string() + "|");

  // An opener that is not on PATH must be reported by the call itself, not lost in the started
  // process.
  auto missing = open_recordings_folder(env, starter, "no-such-opener-vantiro", "x");
  EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace vantiro::desktop
