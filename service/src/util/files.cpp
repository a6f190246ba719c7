/*
 * Writes, reads and places files through POSIX calls and turns failures into error texts.
 * write_file_atomic() fills a randomly named file beside the target and ends in move_into_place(),
 * which removes that file if the rename fails. The random part of file and folder names comes from
 * random_hex(), so crypto_init() must have run first.
 */
#include "util/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "util/crypto.hpp"
#include "vantiro/unique_fd.hpp"

namespace vantiro::service {

namespace fs = std::filesystem;

Status write_file_atomic(const fs::path& path, std::string_view bytes) {
  fs::path temp = path;
  temp += ".tmp-" + random_hex(8);
  // O_EXCL refuses a name that already exists, so two writers of the same path cannot share a
  // temporary file.
  UniqueFd fd(retry_eintr(
      [&] { return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); }));
  if (!fd.valid())
    return make_error("cannot create " + temp.filename().string() + ": " + errno_text(errno));
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = retry_eintr([&] { return ::write(fd.get(), data, left); });
    if (n <= 0) {
      // Saved first, because unlink() may overwrite errno.
      int err = errno;
      ::unlink(temp.c_str());
      return make_error("cannot write: " + errno_text(err));
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  // The data is flushed before the rename, so a write error that shows only here leaves the old
  // file in place. release() gives up ownership, so the descriptor is not closed a second time.
  if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return make_error("cannot write: " + errno_text(err));
  }
  return move_into_place(temp, path);
}

Status move_into_place(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    int err = errno;
    ::unlink(from.c_str());
    return make_error("cannot rename: " + errno_text(err));
  }
  return {};
}

Result<std::string> read_file(const fs::path& path, std::uintmax_t max_bytes) {
  UniqueFd fd(retry_eintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (!fd.valid())
    return make_error(errno_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0)
    return make_error(errno_text(errno));
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes)
    return make_error("file too large");
  std::string out(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = retry_eintr([&] { return ::read(fd.get(), out.data() + done, out.size() - done); });
    if (n < 0)
      return make_error(errno_text(errno));
    // The file became shorter after fstat(); the result is cut to the bytes actually read.
    if (n == 0)
      break;
    done += static_cast<size_t>(n);
  }
  out.resize(done);
  return out;
}

Result<TempDir> TempDir::create(const fs::path& parent, std::string_view prefix) {
  std::error_code ec;
  // The error is not checked here: if the parent is still missing, mkdir() below fails and reports
  // it. mkdir() also fails on an existing name, so the folder is new.
  fs::create_directories(parent, ec);
  fs::path path = parent / (std::string(prefix) + random_hex(8));
  if (::mkdir(path.c_str(), 0700) != 0)
    return make_error("cannot create a work folder: " + errno_text(errno));
  return TempDir(path);
}

TempDir::~TempDir() {
  // Empty after a move: the folder now belongs to the other object.
  if (path_.empty())
    return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string utc_timestamp(long long unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string utc_timestamp() {
  return utc_timestamp(static_cast<long long>(std::time(nullptr)));
}

bool is_inside(const fs::path& folder, const fs::path& child) {
  std::error_code ec;
  fs::path base = fs::canonical(folder, ec);
  if (ec)
    return false;
  fs::path target = fs::canonical(child, ec);
  if (ec)
    return false;
  // Compares whole path components, so /data/ab is not inside /data/a. Reaching the end of base
  // means all its components matched; the folder itself does not count as inside.
  auto [base_end, _] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
  return base_end == base.end() && target != base;
}

}  // namespace vantiro::service
