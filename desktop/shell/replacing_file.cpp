/*
 * Stages new content in a file of its own and renames it over the target. `open` checks the target
 * and obtains the descriptor, `write` sends bytes through it in as many calls as needed, and
 * `commit` names the file if it has no name yet, closes it and renames it. `staged_` ties these
 * together: while it holds a path, the destructor unlinks that file. `commit` gives up the
 * descriptor, so nothing can be written after it.
 */
#include "shell/replacing_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>

namespace vantiro::desktop {
namespace fs = std::filesystem;
namespace {

constexpr int kNameAttempts = 16;

Error errno_error(int error) {
  return make_error(std::strerror(error));
}

// A name beside `target` that nothing else uses: hidden, and telling whose it is.
fs::path staging_name(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 random{std::random_device{}()};
  char suffix[32];
  // A clash is unlikely but possible, so both callers create the name exclusively and try another
  // on EEXIST.
  std::snprintf(suffix, sizeof suffix, "%08x%04x", static_cast<unsigned>(random()),
                counter.fetch_add(1) & 0xFFFFu);
  return target.parent_path() / ("." + target.filename().string() + ".vantiro-" + suffix);
}

// Gives `fd` (a file without a name) a fresh name beside `target`.
Result<fs::path> link_unnamed(int fd, const fs::path& target) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    fs::path name = staging_name(target);
    // The /proc entry is a symbolic link to the open file; AT_SYMLINK_FOLLOW makes the new name
    // refer to that file and not to the link.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return name;
    if (errno != EEXIST)
      return errno_error(errno);
  }
  return errno_error(EEXIST);
}

Result<std::pair<fs::path, UniqueFd>> create_named(const fs::path& target) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    fs::path name = staging_name(target);
    // O_EXCL turns an existing name into EEXIST, so a file already there is never opened or
    // overwritten.
    UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd.valid())
      return std::pair{std::move(name), std::move(fd)};
    if (errno != EEXIST)
      return errno_error(errno);
  }
  return errno_error(EEXIST);
}

}  // namespace

ReplacingFile::ReplacingFile(fs::path target, fs::path staged, UniqueFd fd)
    : target_(std::move(target)), staged_(std::move(staged)), fd_(std::move(fd)) {}

// The path is exchanged for an empty one so that only the new object unlinks the staging file.
ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : target_(std::move(other.target_)),
      staged_(std::exchange(other.staged_, {})),
      fd_(std::move(other.fd_)) {}

ReplacingFile::~ReplacingFile() {
  if (!staged_.empty())
    ::unlink(staged_.c_str());
}

Result<ReplacingFile> ReplacingFile::open(const fs::path& target, Staging staging) {
  // The target must be writable as it stands, as when it is overwritten in place: a
  // read-only file or a folder refuses, whatever its folder allows.
  std::optional<mode_t> keep_mode;
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode))
      return errno_error(EISDIR);
    // Opened without O_TRUNC, so the probe leaves the old content alone; O_NONBLOCK keeps it from
    // waiting on a FIFO that has no reader.
    UniqueFd probe(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!probe.valid())
      return errno_error(errno);
    // Drops the file type bits: 0100640 becomes 0640.
    keep_mode = info.st_mode & 07777;
  } else if (errno != ENOENT) {
    return errno_error(errno);
  }

  const fs::path folder = target.parent_path();
  fs::path staged;
  UniqueFd fd;
  if (staging == Staging::kUnnamed) {
    fd.reset(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
    // File systems without unnamed files answer one of these; others are real refusals.
    if (!fd.valid() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      return errno_error(errno);
  }
  if (!fd.valid()) {
    auto named = create_named(target);
    if (!named)
      return make_error(named.error());
    staged = std::move(named->first);
    fd = std::move(named->second);
  }
  // From here `file` owns the staging name, so a failed fchmod also removes it.
  ReplacingFile file(target, std::move(staged), std::move(fd));
  if (keep_mode && ::fchmod(file.fd_.get(), *keep_mode) != 0)
    return errno_error(errno);
  return file;
}

Status ReplacingFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno_error(errno);
    // A write may take only part: if 4 of 10 bytes went out, the next round sends the other 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status ReplacingFile::commit() {
  if (staged_.empty()) {
    auto named = link_unnamed(fd_.get(), target_);
    if (!named)
      return make_error(named.error());
    staged_ = std::move(*named);
  }
  // Closing can report a delayed write error, so it is checked while the target is still the old
  // file.
  if (::close(fd_.release()) != 0)
    return errno_error(errno);
  if (::rename(staged_.c_str(), target_.c_str()) != 0)
    return errno_error(errno);
  staged_.clear();
  return {};
}

}  // namespace vantiro::desktop
