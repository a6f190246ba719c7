/*
 * Maps saving, reading and clearing the API key onto one secret store item, with null as the reply
 * when a save or clear succeeds.
 */
#include "commands/key_store.hpp"

#include "commands/text.hpp"

namespace vantiro::desktop {

Reply save_api_key(SecretStore& store, const std::string& service, const std::string& api_key) {
  if (Status status = store.store(service, kApiKeyAccount, api_key); !status) {
    return make_error(status.error());
  }
  return Json(nullptr);
}

Reply get_api_key(SecretStore& store, const std::string& service) {
  auto secret = store.lookup(service, kApiKeyAccount);
  // The UTF-8 test comes before the value becomes JSON, because nlohmann's dump throws on invalid
  // UTF-8 by default.
  if (!secret || !secret->has_value() || !is_valid_utf8(**secret))
    return Json(nullptr);
  return Json(**secret);
}

Reply clear_api_key(SecretStore& store, const std::string& service) {
  if (Status status = store.remove(service, kApiKeyAccount); !status) {
    return make_error(status.error());
  }
  return Json(nullptr);
}

}  // namespace vantiro::desktop
