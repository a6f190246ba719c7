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
  char date[64];
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  std::string id = random_hex(8);

  std::string message;
  message += "From: Vantiro <no-reply@vantiro.localhost>\r\n";
  message += "To: <" + to + ">\r\n";
  message += "Subject: " + subject + "\r\n";
  message += std::string("Date: ") + date + "\r\n";
  message += "Message-ID: <" + id + "@vantiro.localhost>\r\n";
  message += "MIME-Version: 1.0\r\n";
  message += "Content-Type: text/plain; charset=utf-8\r\n";
  message += "Content-Transfer-Encoding: 8bit\r\n\r\n";
  for (char c : body) {
    if (c == '\n')
      message += "\r\n";
    else
      message.push_back(c);
  }
  auto path = folder_ / (std::string(stamp) + "-" + id + ".eml");
  if (auto st = write_file_atomic(path, message); !st)
    return make_error(st.error());
  return path;
}

}  // namespace vantiro::service
