/*
 * Keeps one restore token in a small file and gives it back on request. The caller gets the path
 * from restore_token_path and hands it to the reader or the writer; no state is held between
 * calls. Both put the text through the same check, so a written token can be read back, and a file
 * that fails it counts as no token. A write fills a neighbouring file first and reaches the real
 * name only by the final rename.
 */
#include "wayland/screen_cast_token_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>

#include "vantiro/unique_fd.hpp"

namespace vantiro::recorder::linux_platform {

namespace {

constexpr std::size_t kMaxTokenLength = 512;
constexpr const char* kTokenFileName = "screen-cast-token";

// Unset and empty both give empty text, which is_absolute() then rejects.
std::string_view env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

Result<std::filesystem::path> restore_token_path() {
  // A relative XDG_STATE_HOME is invalid and ignored, as the base-directory rules say.
  const std::filesystem::path state(env("XDG_STATE_HOME"));
  if (state.is_absolute())
    return state / "vantiro" / kTokenFileName;
  const std::filesystem::path home(env("HOME"));
  if (home.is_absolute())
    return home / ".local" / "state" / "vantiro" / kTokenFileName;
  return make_error("cannot find the user's state folder: HOME is not set");
}

bool is_valid_restore_token(const std::string& token) {
  if (token.empty() || token.size() > kMaxTokenLength)
    return false;
  for (const char c : token) {
    // Only '!' to '~' pass, so a token cannot contain the line end that the writer appends.
    if (c <= ' ' || c > '~')
      return false;
  }
  return true;
}

std::optional<std::string> read_restore_token(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return std::nullopt;
  // The whole file is the token and its line end; anything else is not ours.
  std::string token((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Takes off one line end at most: "abc\n" gives "abc", but "abc\n\n" keeps one and is refused.
  if (!token.empty() && token.back() == '\n')
    token.pop_back();
  if (!is_valid_restore_token(token))
    return std::nullopt;
  return token;
}

Status write_restore_token(const std::filesystem::path& file, const std::string& token) {
  if (!is_valid_restore_token(token))
    return make_error("the portal gave an unusable restore token");
  const std::filesystem::path folder = file.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec)
    return make_error("cannot create " + folder.string() + ": " + ec.message());
  ::chmod(folder.c_str(), 0700);
  // In the same folder, so the rename stays on one file system. A leftover of an interrupted write
  // is unlinked first, because O_EXCL fails on an existing name.
  const std::filesystem::path temporary = file.string() + ".new";
  ::unlink(temporary.c_str());
  UniqueFd fd(retry_eintr([&] {
    return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  }));
  if (!fd.valid())
    return make_error("cannot write " + temporary.string() + ": " + errno_text(errno));
  const std::string line = token + "\n";
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = retry_eintr(
        [&] { return ::write(fd.get(), line.data() + written, line.size() - written); });
    // A short write goes on from `written`; zero counts as failure, or the loop might never end.
    if (n <= 0) {
      // Saved first, since unlink may overwrite errno.
      const int err = errno;
      ::unlink(temporary.c_str());
      return make_error("cannot write " + temporary.string() + ": " + errno_text(err));
    }
    written += static_cast<std::size_t>(n);
  }
  ::fsync(fd.get());
  fd.reset();
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    const int err = errno;
    ::unlink(temporary.c_str());
    return make_error("cannot write " + file.string() + ": " + errno_text(err));
  }
  return {};
}

}  // namespace vantiro::recorder::linux_platform
