/*
 * Delivers mail by writing each message to its own file in a private folder. send() wraps write()
 * and turns the path into a line for the log.
 */
#include "accounts/outbox.hpp"

#include <sys/stat.h>
#include <ctime>

#include "util/crypto.hpp"
#include "util/files.hpp"

namespace vantiro::service {

Result<std::filesystem::path> Outbox::write(const std::string& to, const std::string& subject,
                                            const std::string& body) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  ::chmod(folder_.c_str(), 0700);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  // The UTC stamp makes names sort by time; the random part keeps two messages from the same
  // second apart.
  auto path = folder_ / (std::string(stamp) + "-" + random_hex(8) + ".eml");
  if (auto st = write_file_atomic(path, compose_message(to, subject, body)); !st)
    return make_error(st.error());
  return path;
}

Result<std::string> Outbox::send(const std::string& to, const std::string& subject,
                                 const std::string& body) {
  auto path = write(to, subject, body);
  if (!path)
    return make_error(path.error());
  // Names only the path, since the message itself may hold a sign-in link.
  return "written to " + path->string();
}

}  // namespace vantiro::service
