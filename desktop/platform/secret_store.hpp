#pragma once
// The system keychain: one secret per (service, account). Error texts are the keychain's
// own and never contain the secret.
#include <optional>
#include <string>

#include "vantiro/result.hpp"

namespace vantiro::desktop {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Creates the item or replaces its secret.
  virtual Status store(const std::string& service, const std::string& account,
                       const std::string& secret) = 0;
  // The secret, nullopt when there is no such item.
  virtual Result<std::optional<std::string>> lookup(const std::string& service,
                                                    const std::string& account) = 0;
  // Deletes the item; a missing item is not an error.
  virtual Status remove(const std::string& service, const std::string& account) = 0;
};

}  // namespace vantiro::desktop
