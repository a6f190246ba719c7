#pragma once
// The page asks for the stored API key before it shows anything, and a keychain lookup
// can take a few hundred milliseconds (the first one opens the Secret Service session).
// This store starts that one lookup on its own thread when the program starts, so that it
// runs while the web process starts and the interface loads, and hands its result to the
// first lookup of the same item. A store or remove of that item before then voids the
// early result, and every later lookup asks the keychain again. The early
// result is dropped as soon as it has been handed over.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/secret_store.hpp"

namespace vantiro::desktop {

class KeyPrefetchStore final : public SecretStore {
 public:
  // Starts looking up (service, account) in `inner` at once.
  KeyPrefetchStore(std::unique_ptr<SecretStore> inner, std::string service, std::string account);
  // Waits for a lookup still under way.
  ~KeyPrefetchStore() override;

  KeyPrefetchStore(const KeyPrefetchStore&) = delete;
  KeyPrefetchStore& operator=(const KeyPrefetchStore&) = delete;

  Status store(const std::string& service, const std::string& account,
               const std::string& secret) override;
  Result<std::optional<std::string>> lookup(const std::string& service,
                                            const std::string& account) override;
  Status remove(const std::string& service, const std::string& account) override;

 private:
  bool is_prefetched(const std::string& service, const std::string& account) const;
  void void_early_result();

  std::unique_ptr<SecretStore> inner_;
  const std::string service_;
  const std::string account_;
  std::mutex mutex_;
  std::condition_variable finished_;
  bool running_ = true;
  bool voided_ = false;
  std::optional<Result<std::optional<std::string>>> early_;
  std::thread worker_;  // last: it starts once everything above is in place
};

}  // namespace vantiro::desktop
