#pragma once
// Mail over SMTP with libcurl (--smtp), for a team's service whose verification mail must
// reach real mailboxes. The user name and password come from a file (--smtp-credentials),
// never from the command line, and are never logged. Any thread: each message has its own
// connection.
#include <filesystem>
#include <string>

#include "accounts/mailer.hpp"
#include "vantiro/result.hpp"

namespace vantiro::service {

struct SmtpSettings {
  std::string url;  // smtp://host[:port] or smtps://host[:port]
  std::string user;
  std::string password;
};

// Checks an --smtp URL: smtp or smtps, a host, maybe a port, nothing else (a user or a
// password in it is refused: they belong in the credentials file).
Status check_smtp_url(const std::string& url);

// Reads --smtp-credentials: the user name on the first line, the password on the second.
// The file must be the owner's alone (no access for group or others).
Result<SmtpSettings> read_smtp_credentials(const std::filesystem::path& file);

class SmtpMailer final : public Mailer {
 public:
  // `settings.url` checked by check_smtp_url. With a password over smtp://, the server
  // must offer STARTTLS: a password is never sent in the clear.
  explicit SmtpMailer(SmtpSettings settings);

  Result<std::string> send(const std::string& to, const std::string& subject,
                           const std::string& body) override;

 private:
  SmtpSettings settings_;
};

}  // namespace vantiro::service
