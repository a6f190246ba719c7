/*
 * Wraps another secret store and runs one lookup ahead of time on a worker thread. The worker and
 * the callers share early_, voided_ and running_ under mutex_; calls for other items go straight
 * to the inner store. The early result is either moved out to one lookup or dropped by a store or
 * remove.
 */
#include "commands/key_prefetch.hpp"

#include <utility>

namespace vantiro::desktop {

KeyPrefetchStore::KeyPrefetchStore(std::unique_ptr<SecretStore> inner, std::string service,
                                   std::string account)
    : inner_(std::move(inner)), service_(std::move(service)), account_(std::move(account)) {
  worker_ = std::thread([this] {
    auto found = inner_->lookup(service_, account_);
    // Taken after the slow lookup, so a store or remove can void the result without waiting for
    // it.
    std::lock_guard lock(mutex_);
    if (!voided_)
      early_.emplace(std::move(found));
    running_ = false;
    finished_.notify_all();
  });
}

KeyPrefetchStore::~KeyPrefetchStore() {
  if (worker_.joinable())
    worker_.join();
}

bool KeyPrefetchStore::is_prefetched(const std::string& service, const std::string& account) const {
  return service == service_ && account == account_;
}

void KeyPrefetchStore::void_early_result() {
  std::lock_guard lock(mutex_);
  // The flag covers a worker that has not finished yet, the reset one that already has.
  voided_ = true;
  early_.reset();
}

Status KeyPrefetchStore::store(const std::string& service, const std::string& account,
                               const std::string& secret) {
  if (is_prefetched(service, account))
    void_early_result();
  return inner_->store(service, account, secret);
}

Result<std::optional<std::string>> KeyPrefetchStore::lookup(const std::string& service,
                                                            const std::string& account) {
  if (is_prefetched(service, account)) {
    std::unique_lock lock(mutex_);
    // Waits even when the result was voided; early_ is then empty and the inner store is asked.
    finished_.wait(lock, [this] { return !running_; });
    if (early_) {
      auto found = std::move(*early_);
      early_.reset();
      voided_ = true;  // handed over once; later lookups ask the keychain
      return found;
    }
  }
  return inner_->lookup(service, account);
}

Status KeyPrefetchStore::remove(const std::string& service, const std::string& account) {
  if (is_prefetched(service, account))
    void_early_result();
  return inner_->remove(service, account);
}

}  // namespace vantiro::desktop
