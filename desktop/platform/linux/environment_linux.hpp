#pragma once
#include "platform/environment.hpp"

namespace vantiro::desktop {

// getenv, the passwd database and localtime_r.
class LinuxEnvironment final : public Environment {
 public:
  std::optional<std::string> variable(const std::string& name) override;
  std::optional<std::string> account_home() override;
  std::tm local_now() override;
};

}  // namespace vantiro::desktop
