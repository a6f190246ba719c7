#pragma once
// Builds the backend on this machine's real facilities: /proc for meeting detection,
// xdg-open through PATH, the Secret Service keychain, the companion vantiro-recorder beside
// the running executable.
#include <memory>
#include <string>

#include "commands/backend.hpp"

namespace vantiro::desktop {

// `app_id` names the application to the system and the keychain item's service.
// Ignores SIGPIPE for the whole process: a recorder that has gone away must turn a write
// to its standard input into an error text, not end the desktop program.
std::unique_ptr<Backend> make_linux_backend(const std::string& app_id);

}  // namespace vantiro::desktop
