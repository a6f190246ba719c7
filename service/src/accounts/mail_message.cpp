/*
 * Builds the full text of a mail, headers first and then the body. Values go into the headers
 * unescaped, so callers must pass an address and subject without line breaks.
 */
#include <ctime>

#include "accounts/mailer.hpp"
#include "util/crypto.hpp"

namespace vantiro::service {

std::string compose_message(const std::string& to, const std::string& subject,
                            const std::string& body) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // UTC, to agree with the fixed +0000 in the date format.
  gmtime_r(&now, &tm);
  char date[64];
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  std::string message;
  message += std::string("From: Vantiro <") + kMailSender + ">\r\n";
  message += "To: <" + to + ">\r\n";
  message += "Subject: " + subject + "\r\n";
  message += std::string("Date: ") + date + "\r\n";
  message += "Message-ID: <" + random_hex(8) + "@vantiro.localhost>\r\n";
  message += "MIME-Version: 1.0\r\n";
  message += "Content-Type: text/plain; charset=utf-8\r\n";
  message += "Content-Transfer-Encoding: 8bit\r\n\r\n";
  // Expects bare \n line ends: "a\nb" becomes "a\r\nb".
  for (char c : body) {
    if (c == '\n')
      message += "\r\n";
    else
      message.push_back(c);
  }
  return message;
}

}  // namespace vantiro::service
