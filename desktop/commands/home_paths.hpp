#pragma once
// The home folder and paths under it, for the commands that take home-relative paths.
#include <optional>
#include <string>

#include "platform/environment.hpp"
#include "vantiro/result.hpp"

namespace vantiro::desktop {

inline constexpr const char* kEnvNotFound = "environment variable not found";

// HOME when it is set and not empty; otherwise nothing.
Result<std::string> home_from_env(Environment& env);
// HOME, or else the home folder in the account database.
std::optional<std::string> home_with_fallback(Environment& env);

// `relative` joined onto `home` as path components (an absolute `relative` stands for
// itself). The page names these paths, so one that leads outside the home folder, by ".."
// or by being absolute elsewhere, is refused.
Result<std::string> join_inside_home(const std::string& home, const std::string& relative);

}  // namespace vantiro::desktop
