// The data folder: the service makes it private when it makes it, refuses a folder of
// someone else's files, and at start removes only the scratch folders it left itself.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "http/server.hpp"
#include "test_media.hpp"
#include "test_service.hpp"

namespace vantiro::service::testing {
namespace {

namespace fs = std::filesystem;

ServiceConfig config_for(const fs::path& data) {
  ServiceConfig config;
  config.data_folder = data;
  config.port = 0;
  return config;
}

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class DataFolderTest : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(root); }
  fs::path root = make_temp_folder("vantiro-data-folder-");
};

TEST_F(DataFolderTest, AFolderOfSomeoneElsesFilesIsRefusedAndLeftAlone) {
  // As `--data ~` would be: files of the user's, a tmp folder of their own.
  fs::path home = root / "home";
  fs::create_directories(home / "tmp" / "project");
  write_bytes(home / "notes.txt", "mine");
  write_bytes(home / "tmp" / "draft.txt", "mine too");
  ::chmod(home.c_str(), 0755);

  auto created = Service::create(config_for(home));
  ASSERT_FALSE(created);
  EXPECT_NE(created.error().find("not empty"), std::string::npos) << created.error();
  EXPECT_NE(created.error().find(home.string()), std::string::npos) << created.error();
  EXPECT_TRUE(fs::exists(home / "tmp" / "draft.txt"));
  EXPECT_TRUE(fs::exists(home / "tmp" / "project"));
  EXPECT_EQ(mode_of(home), 0755u);
  EXPECT_FALSE(fs::exists(home / "vantiro-service.sqlite3"));
  EXPECT_FALSE(fs::exists(home / "outbox"));
}

TEST_F(DataFolderTest, NewAndEmptyFoldersBecomePrivate) {
  fs::path fresh = root / "new" / "data";
  fs::path empty = root / "empty";
  fs::create_directory(empty);
  ::chmod(empty.c_str(), 0755);
  for (const auto& folder : {fresh, empty}) {
    SCOPED_TRACE(folder.string());
    { TestService service(folder); }
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_TRUE(fs::exists(folder / "vantiro-service.sqlite3"));
    EXPECT_EQ(mode_of(folder / "tmp"), 0700u);
  }
}

TEST_F(DataFolderTest, AtStartOnlyItsOwnLeftoversGo) {
  fs::path data = root / "data";
  { TestService first(data); }
  // What an earlier run cut short left, and what a person put next to it.
  const fs::path leftovers[] = {data / "tmp" / "upload-0123456789abcdef",
                                data / "tmp" / "job-fedcba9876543210",
                                data / "render" / "jobs" / "render-00112233445566aa"};
  for (const auto& folder : leftovers) {
    fs::create_directories(folder);
    write_bytes(folder / "upload", "half");
  }
  write_bytes(data / "tmp" / "notes.txt", "keep");
  fs::create_directories(data / "tmp" / "upload-mine");
  fs::create_directories(data / "render" / "jobs" / "render-0123");
  write_bytes(data / "providers" / "teams" / "meeting.mp4", "keep");
  ::chmod(data.c_str(), 0750);

  { TestService second(data); }
  for (const auto& folder : leftovers)
    EXPECT_FALSE(fs::exists(folder)) << folder;
  EXPECT_TRUE(fs::exists(data / "tmp" / "notes.txt"));
  EXPECT_TRUE(fs::exists(data / "tmp" / "upload-mine"));
  EXPECT_TRUE(fs::exists(data / "render" / "jobs" / "render-0123"));
  EXPECT_TRUE(fs::exists(data / "providers" / "teams" / "meeting.mp4"));
  // Its own folder, with a mode someone chose: left as it is.
  EXPECT_EQ(mode_of(data), 0750u);
}

}  // namespace
}  // namespace vantiro::service::testing
