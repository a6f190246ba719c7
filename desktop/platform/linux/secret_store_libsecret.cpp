#include "platform/linux/secret_store_libsecret.hpp"

#include <libsecret/secret.h>

#include "platform/linux/c_handle.hpp"
#include "platform/linux/gobject_ptr.hpp"

namespace vantiro::desktop {
namespace {

// Items are matched by these two attributes only, so that other tools (secret-tool) can
// find them by the same pair.
const SecretSchema* api_key_schema() {
  static const SecretSchema schema = {"app.vantiro.Secret",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// Secrets travel as values with a length, in libsecret's non-pageable memory: a key is
// kept byte for byte, a NUL inside it included (a C string would cut it there).
using SecretValuePtr = CHandle<SecretValue, secret_value_unref>;

Error keychain_error(const GError* error) {
  return make_error(error && error->message ? error->message : "keychain operation failed");
}

}  // namespace

Status LibsecretStore::store(const std::string& service, const std::string& account,
                             const std::string& secret) {
  GError* raw_error = nullptr;
  const std::string label = service + " (" + account + ")";
  SecretValuePtr value(
      secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  gboolean stored = secret_password_store_binary_sync(
      api_key_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr, &raw_error,
      "service", service.c_str(), "account", account.c_str(), nullptr);
  GErrorPtr error(raw_error);
  if (!stored)
    return keychain_error(error.get());
  return {};
}

Result<std::optional<std::string>> LibsecretStore::lookup(const std::string& service,
                                                          const std::string& account) {
  GError* raw_error = nullptr;
  SecretValuePtr secret(secret_password_lookup_binary_sync(api_key_schema(), nullptr, &raw_error,
                                                           "service", service.c_str(), "account",
                                                           account.c_str(), nullptr));
  GErrorPtr error(raw_error);
  if (error)
    return keychain_error(error.get());
  if (!secret)
    return std::optional<std::string>{};
  gsize length = 0;
  const gchar* bytes = secret_value_get(secret.get(), &length);
  return std::optional<std::string>(std::string(bytes, length));
}

Status LibsecretStore::remove(const std::string& service, const std::string& account) {
  GError* raw_error = nullptr;
  // FALSE without an error means there was nothing to remove, which is fine.
  secret_password_clear_sync(api_key_schema(), nullptr, &raw_error, "service", service.c_str(),
                             "account", account.c_str(), nullptr);
  GErrorPtr error(raw_error);
  if (error)
    return keychain_error(error.get());
  return {};
}

}  // namespace vantiro::desktop
