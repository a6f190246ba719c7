/*
 * Finds the home folder and joins relative paths onto it, refusing results that leave it. The
 * check works on path text alone, so neither the home nor the target has to exist.
 */
#include "commands/home_paths.hpp"

#include <algorithm>
#include <filesystem>

namespace vantiro::desktop {

namespace fs = std::filesystem;

Result<std::string> home_from_env(Environment& env) {
  auto home = env.variable("HOME");
  if (!home || home->empty())
    return make_error(kEnvNotFound);
  return *home;
}

std::optional<std::string> home_with_fallback(Environment& env) {
  if (auto home = env.variable("HOME"); home && !home->empty())
    return home;
  auto home = env.account_home();
  if (home && !home->empty())
    return home;
  return std::nullopt;
}

Result<std::string> join_inside_home(const std::string& home, const std::string& relative) {
  const fs::path joined = fs::path(home) / relative;
  const fs::path normal_home = fs::path(home).lexically_normal();
  const fs::path normal = joined.lexically_normal();
  // Compare component by component so that "/home/ann" does not contain "/home/anna".
  auto home_it = normal_home.begin();
  auto path_it = normal.begin();
  // For home "/home/ann", the relative path "../bob" normalizes to "/home/bob", differs at the
  // last component and is refused; "a/../b" becomes "/home/ann/b" and passes.
  for (; home_it != normal_home.end(); ++home_it, ++path_it) {
    if (home_it->empty())
      continue;  // the trailing "" of a home written with a final slash
    if (path_it == normal.end() || *path_it != *home_it) {
      return make_error("path outside the home folder: " + joined.string());
    }
  }
  // The joined path is returned as written, not in its normalized form, so inner ".." parts
  // remain.
  return joined.string();
}

}  // namespace vantiro::desktop
