#pragma once
// What the backend reads of its surroundings: environment variables, the account
// database, the local clock.
#include <ctime>
#include <optional>
#include <string>

namespace vantiro::desktop {

class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value, nullopt when it is not set.
  virtual std::optional<std::string> variable(const std::string& name) = 0;
  // The current user's home folder from the account database.
  virtual std::optional<std::string> account_home() = 0;
  // The current wall-clock time in the system's local time zone.
  virtual std::tm local_now() = 0;
};

}  // namespace vantiro::desktop
