/*
 * Does the disk work behind the file routes, on paths resolved beforehand, and turns errno and
 * error_code failures into error text. Whole texts go through read_all as one string. Streamed
 * files take open_regular, which yields a shared descriptor with its size and version, and then
 * read_pieces on that same descriptor, so a path replaced in between cannot mix two contents. No
 * state is kept between calls.
 */
#include "shell/file_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "vantiro/unique_fd.hpp"

namespace vantiro::desktop::file_ops {
namespace fs = std::filesystem;
namespace {

// Takes the code as an argument, so callers read errno right after the failed call and can also
// pass a fixed code such as EISDIR.
Error errno_error(int error) {
  return make_error(std::strerror(error));
}
Error code_error(const std::error_code& ec) {
  return make_error(ec.message());
}

// Joins device, inode, size and modification time. Device 1, inode 2, size 3 and a time of 5 s and
// 7 ns give "1-2-3-5000000007".
std::string version_of(const struct stat& info) {
  const auto modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                           static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  return std::to_string(info.st_dev) + "-" + std::to_string(info.st_ino) + "-" +
         std::to_string(info.st_size) + "-" + std::to_string(modified_ns);
}

}  // namespace

bool exists(const fs::path& path) {
  std::error_code ec;
  // An error while looking the path up is dropped with ec and counts as false.
  return fs::exists(path, ec);
}

Result<std::string> read_all(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid())
    return errno_error(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0)
    return errno_error(errno);
  if (S_ISDIR(info.st_mode))
    return errno_error(EISDIR);
  std::string data;
  // Only a hint that saves regrowing: the loop reads until read() returns 0, so a file that grew
  // or reports size 0 still comes out whole.
  data.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno_error(errno);
    if (n == 0)
      break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  return data;
}

Result<std::uint64_t> regular_file_size(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return errno_error(errno);
  if (S_ISDIR(info.st_mode))
    return errno_error(EISDIR);
  if (!S_ISREG(info.st_mode))
    return errno_error(EINVAL);
  return static_cast<std::uint64_t>(info.st_size);
}

Result<OpenedFile> open_regular(const fs::path& path) {
  // The path is checked first so that opening never waits on a pipe's writer.
  if (auto size = regular_file_size(path); !size)
    return make_error(size.error());
  // Shared because the stream callback in read_range keeps a copy; the descriptor stays open until
  // the last holder is gone.
  auto fd = std::make_shared<UniqueFd>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd->valid())
    return make_error("Error opening file " + path.string() + ": " + std::strerror(errno));
  // Size and version are the opened file's: the path may have been replaced meanwhile.
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0)
    return errno_error(errno);
  if (!S_ISREG(info.st_mode))
    return errno_error(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
  return OpenedFile{std::move(fd), static_cast<std::uint64_t>(info.st_size), version_of(info)};
}

Status read_pieces(int fd, std::uint64_t offset, std::uint64_t length, std::size_t piece,
                   const std::function<bool(std::string_view)>& sink) {
  std::string buffer(piece, '\0');
  // The sum must not wrap; read_range meets this by cutting both numbers to the file's size.
  const std::uint64_t end = offset + length;
  while (offset < end) {
    // With a piece of 256 KiB, a length of 600 KiB is asked for as 256, 256 and 88 KiB.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece, end - offset));
    // pread takes an explicit position, so the descriptor's own offset is neither used nor moved.
    // It may return less than asked; the next round continues from there.
    const ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno_error(errno);
    if (n == 0)
      return make_error("the file became shorter while it was read");
    offset += static_cast<std::uint64_t>(n);
    // A sink that has had enough is no failure: the loop ends and the status is success.
    if (!sink(std::string_view(buffer.data(), static_cast<std::size_t>(n))))
      break;
  }
  return {};
}

Status write_all(const fs::path& path, std::string_view bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.valid())
    return errno_error(errno);
  // write() may take only part of the bytes, so the view shrinks by what was taken until it is
  // empty.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno_error(errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // Closed by hand because some write errors surface only at close, and released first so that the
  // destructor does not close the descriptor again.
  if (::close(fd.release()) != 0)
    return errno_error(errno);
  return {};
}

Status make_dirs(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec)
    return code_error(ec);
  if (!fs::is_directory(path, ec))
    return errno_error(ENOTDIR);
  return {};
}

Result<std::vector<DirEntry>> list(const fs::path& path) {
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec)
    return code_error(ec);
  std::vector<DirEntry> entries;
  for (const auto& entry : it) {
    std::error_code dir_ec;
    entries.push_back({entry.path().filename().string(), entry.is_directory(dir_ec)});
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

Status remove(const fs::path& path, bool recursive) {
  std::error_code ec;
  // Looks at the link itself, so a dangling link still counts as existing and a link to a folder
  // is not treated as a folder.
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::exists(status))
    return errno_error(ENOENT);
  if (recursive && fs::is_directory(status)) {
    fs::remove_all(path, ec);
  } else {
    // A folder that still has entries fails here, as only the recursive branch empties it.
    fs::remove(path, ec);
  }
  if (ec)
    return code_error(ec);
  return {};
}

}  // namespace vantiro::desktop::file_ops
