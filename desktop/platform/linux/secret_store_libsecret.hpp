#pragma once
#include "platform/secret_store.hpp"

namespace vantiro::desktop {

// The Secret Service (gnome-keyring and friends) through libsecret: one password item per
// (service, account) in the default collection. Blocking calls; any thread.
class LibsecretStore final : public SecretStore {
 public:
  Status store(const std::string& service, const std::string& account,
               const std::string& secret) override;
  Result<std::optional<std::string>> lookup(const std::string& service,
                                            const std::string& account) override;
  Status remove(const std::string& service, const std::string& account) override;
};

}  // namespace vantiro::desktop
