#include "platform/linux/secret_store_libsecret.hpp"

#include <memory>

#include <libsecret/secret.h>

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

struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// libsecret hands out secrets in non-pageable memory and wants them freed the same way.
struct SecretTextDeleter {
  void operator()(gchar* text) const { secret_password_free(text); }
};
using SecretText = std::unique_ptr<gchar, SecretTextDeleter>;

Error keychain_error(const GError* error) {
  return make_error(error && error->message ? error->message : "keychain operation failed");
}

}  // namespace

Status LibsecretStore::store(const std::string& service, const std::string& account,
                             const std::string& secret) {
  GError* raw_error = nullptr;
  const std::string label = service + " (" + account + ")";
  gboolean stored = secret_password_store_sync(
      api_key_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
      &raw_error, "service", service.c_str(), "account", account.c_str(), nullptr);
  ErrorPtr error(raw_error);
  if (!stored)
    return keychain_error(error.get());
  return {};
}

Result<std::optional<std::string>> LibsecretStore::lookup(const std::string& service,
                                                          const std::string& account) {
  GError* raw_error = nullptr;
  SecretText secret(secret_password_lookup_sync(api_key_schema(), nullptr, &raw_error, "service",
                                                service.c_str(), "account", account.c_str(),
                                                nullptr));
  ErrorPtr error(raw_error);
  if (error)
    return keychain_error(error.get());
  if (!secret)
    return std::optional<std::string>{};
  return std::optional<std::string>(secret.get());
}

Status LibsecretStore::remove(const std::string& service, const std::string& account) {
  GError* raw_error = nullptr;
  // FALSE without an error means there was nothing to remove, which is fine.
  secret_password_clear_sync(api_key_schema(), nullptr, &raw_error, "service", service.c_str(),
                             "account", account.c_str(), nullptr);
  ErrorPtr error(raw_error);
  if (error)
    return keychain_error(error.get());
  return {};
}

}  // namespace vantiro::desktop
