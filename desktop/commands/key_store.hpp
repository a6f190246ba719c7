#pragma once
// The user's API key in the system keychain: one item (service = application identifier,
// account "api_key"). The backend keeps no copy of the key between calls.
#include <string>

#include "commands/command_table.hpp"
#include "platform/secret_store.hpp"

namespace vantiro::desktop {

inline constexpr const char* kApiKeyAccount = "api_key";

Reply save_api_key(SecretStore& store, const std::string& service, const std::string& api_key);
// Never fails: no item, a keychain failure or a secret that is not UTF-8 text all give null.
Reply get_api_key(SecretStore& store, const std::string& service);
// A missing item counts as cleared.
Reply clear_api_key(SecretStore& store, const std::string& service);

}  // namespace vantiro::desktop
