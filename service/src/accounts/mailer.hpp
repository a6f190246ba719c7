#pragma once
// Where the service's mail goes: the outbox folder (the default, for one person on one
// machine) or an SMTP server (--smtp, for a team). Both send the same message text. Any
// thread.
#include <string>

#include "vantiro/result.hpp"

namespace vantiro::service {

class Mailer {
 public:
  virtual ~Mailer() = default;
  // Sends one plain-text message; answers where it went, for the log (never a secret).
  // `to` must already be a checked address (no line breaks: it goes into a header).
  virtual Result<std::string> send(const std::string& to, const std::string& subject,
                                   const std::string& body) = 0;
};

// The sender of every message, in its header and (over SMTP) its envelope.
inline constexpr char kMailSender[] = "no-reply@vantiro.localhost";

// The whole message as it is stored or sent: headers, then the body with CRLF line ends.
std::string compose_message(const std::string& to, const std::string& subject,
                            const std::string& body);

}  // namespace vantiro::service
