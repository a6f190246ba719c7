// The file scope: which page paths reach the disk, and where they really lead.
#include "shell/file_scope.hpp"

#include <gtest/gtest.h>

#include "temp_dir.hpp"

namespace vantiro::desktop {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Googletest builds a new fixture object for each TEST_F and calls SetUp before the body, so one
// test's allow_file or tree changes do not carry over to the next.
class FileScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // <tmp>/home/me is the user's home; <tmp>/media/Music is an XDG folder outside it;
    // <tmp>/home/other and <tmp>/secret must stay out of reach.
    fs::create_directories(dir_ / "home/me/Documents/deck");
    fs::create_directories(dir_ / "home/other");
    fs::create_directories(dir_ / "media/Music");
    write_file(dir_ / "home/me/Documents/deck/slides.pptx", "x");
    write_file(dir_ / "home/other/notes.txt", "x");
    write_file(dir_ / "secret/key.txt", "x");
    write_file(dir_ / "media/Music/song.mp3", "x");
    // This link sits inside home but its target does not, so a check on the path's text alone
    // would let out-link/key.txt through.
    fs::create_symlink(dir_ / "secret", dir_ / "home/me/out-link");
    fs::create_symlink(dir_ / "home/me/Documents", dir_ / "home/me/in-link");
    // Creating a symlink does not need its target to exist, and secret/nowhere is never made. The
    // "dangling" case is therefore refused for where the link points, not for what is found there.
    fs::create_symlink(dir_ / "secret/nowhere", dir_ / "home/me/dangling");
    // The target lies two levels below home, which makes ".." tell the two readings apart:
    // followed on disk, deep-link/.. is home/me/Documents, while dropping the pair as text would
    // leave home/me.
    fs::create_symlink(dir_ / "home/me/Documents/deck", dir_ / "home/me/deep-link");
  }

  std::string home() const { return (dir_ / "home/me").string(); }

  TempDir dir_;
};

struct ScopeCase {
  const char* path;      // "@" stands for the temp folder
  const char* resolved;  // nullptr when refused; "@" stands for the temp folder
};

// Only the first "@" is replaced, and text without one comes back unchanged, so "/etc/passwd" is
// used as it stands.
std::string expand(const std::string& text, const fs::path& root) {
  std::string out = text;
  if (auto at = out.find('@'); at != std::string::npos)
    out.replace(at, 1, root.string());
  return out;
}

TEST_F(FileScopeTest, ResolvesOrRefusesEachPath) {
  // Accepted paths need not exist: Vantiro/meetings/new is never created, yet it resolves under
  // home. A missing part still counts as a level, so missing/../../other goes to home/me, then
  // home, then home/other, and is refused.
  const ScopeCase cases[] = {
      {"Documents/deck/slides.pptx", "@/home/me/Documents/deck/slides.pptx"},
      {"", "@/home/me"},
      {"Vantiro/meetings/new/metadata.json", "@/home/me/Vantiro/meetings/new/metadata.json"},
      {"@/home/me/Documents", "@/home/me/Documents"},
      {"@/media/Music/song.mp3", "@/media/Music/song.mp3"},
      {"./Documents/../Documents/deck", "@/home/me/Documents/deck"},
      {"in-link/deck/slides.pptx", "@/home/me/Documents/deck/slides.pptx"},
      // ".." after a link goes up from the link's target, as the kernel does.
      {"deep-link/../deck/slides.pptx", "@/home/me/Documents/deck/slides.pptx"},
      {"..", nullptr},
      {"../other/notes.txt", nullptr},
      {"Documents/../../other/notes.txt", nullptr},
      {"@/home/other/notes.txt", nullptr},
      {"@/home/me/../other", nullptr},
      {"@/secret/key.txt", nullptr},
      {"/etc/passwd", nullptr},
      {"out-link/key.txt", nullptr},
      {"out-link", nullptr},
      {"dangling", nullptr},
      {"missing/../../other", nullptr},
      {"in-link/../../other/notes.txt", nullptr},
  };
  // Relative paths start from the first argument; the second lists further folders that are
  // allowed, and it is what lets media/Music/song.mp3 through.
  FileScope scope(home(), {(dir_ / "media/Music").string()});
  for (const auto& item : cases) {
    const std::string path = expand(item.path, dir_.path());
    auto resolved = scope.resolve(path);
    if (item.resolved) {
      // ASSERT leaves the test on failure, so the value is not read from a refused result below;
      // the cases after a failing one are then not run.
      ASSERT_TRUE(resolved.ok()) << path << ": " << resolved.error();
      EXPECT_EQ(resolved->string(), expand(item.resolved, dir_.path())) << path;
    } else {
      ASSERT_FALSE(resolved.ok()) << path << " resolved to " << resolved->string();
      // The message ends with the path as the caller passed it, not with the place it led to.
      EXPECT_EQ(resolved.error(), "path outside the allowed folders: " + path);
    }
  }
}

TEST_F(FileScopeTest, KeepsALastLinkWhenAsked) {
  FileScope scope(home(), {});
  // With the default mode the table above refuses "out-link", because its target is outside.
  // Keeping the last link yields the path of the link itself, which is inside home.
  auto link = scope.resolve("out-link", FileScope::LastLink::kKeep);
  ASSERT_TRUE(link.ok()) << link.error();
  EXPECT_EQ(*link, dir_ / "home/me/out-link");
  // Here the link is not the last part, so it is still followed, and the path leads into secret.
  EXPECT_FALSE(scope.resolve("out-link/key.txt", FileScope::LastLink::kKeep).ok());
}

TEST_F(FileScopeTest, AllowsSingleFilesChosenInADialog) {
  FileScope scope(home(), {});
  const std::string chosen = (dir_ / "secret/key.txt").string();
  // The refusal before allow_file shows that the later success comes from that call and not from
  // the scope's folders.
  EXPECT_FALSE(scope.resolve(chosen).ok());
  scope.allow_file(chosen);
  EXPECT_TRUE(scope.resolve(chosen).ok());
  // Only that file, not its neighbours or folder.
  EXPECT_FALSE(scope.resolve((dir_ / "secret").string()).ok());
  EXPECT_FALSE(scope.resolve((dir_ / "secret/other.txt").string()).ok());
}

TEST_F(FileScopeTest, RefusesPathsWithNulBytes) {
  FileScope scope(home(), {});
  // The length of 18 is needed: 9 for "Documents", 1 for the NUL and 8 for the rest. Without it
  // the string would end at the NUL and become plain "Documents", a folder inside home.
  EXPECT_FALSE(scope.resolve(std::string("Documents\0/../../x", 18)).ok());
}

}  // namespace
}  // namespace vantiro::desktop
