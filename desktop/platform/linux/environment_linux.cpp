/*
 * Answers questions about the user's surroundings from the C library: environment variables, the
 * account's home folder and the local time. Missing values come back as nullopt.
 */
#include "platform/linux/environment_linux.hpp"

#include <pwd.h>
#include <unistd.h>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace vantiro::desktop {

std::optional<std::string> LinuxEnvironment::variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value)
    return std::nullopt;
  return std::string(value);
}

std::optional<std::string> LinuxEnvironment::account_home() {
  long size_hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit; the buffer is then 16384 bytes.
  std::vector<char> buffer(size_hint > 0 ? static_cast<std::size_t>(size_hint) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // A user without an entry yields 0 with `found` null, so both are checked. pw_dir points into
  // `buffer`, hence the copy on return.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir) {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

std::tm LinuxEnvironment::local_now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return local;
}

}  // namespace vantiro::desktop
