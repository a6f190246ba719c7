#pragma once
// The local "mail server": messages are written as .eml files under DIR/outbox, where a
// local user (or a test) opens them. Any thread.
#include <filesystem>
#include <string>

#include "accounts/mailer.hpp"
#include "vantiro/result.hpp"

namespace vantiro::service {

class Outbox final : public Mailer {
 public:
  explicit Outbox(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Writes one plain-text message; answers the file's path. `to` must already be a
  // checked address (no line breaks: it goes into a header).
  Result<std::filesystem::path> write(const std::string& to, const std::string& subject,
                                      const std::string& body);
  // The same, answering "written to <path>".
  Result<std::string> send(const std::string& to, const std::string& subject,
                           const std::string& body) override;

 private:
  std::filesystem::path folder_;
};

}  // namespace vantiro::service
