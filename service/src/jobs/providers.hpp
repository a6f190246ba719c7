#pragma once
// The simulated Teams and Webex integrations. The service cannot reach the real providers,
// so it is honest about it: "connecting" is a consent page served by the service itself,
// and a provider's recordings are the video files a local user put into
// DIR/providers/<provider>. Any thread (the store serialises).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "accounts/accounts.hpp"
#include "store/database.hpp"
#include "util/failure.hpp"

namespace vantiro::service {

struct ProviderStatus {
  bool connected = false;
  std::string email;
};

struct ProviderRecording {
  std::string id;
  std::string name;
  std::string web_url;
  std::uintmax_t size_bytes = 0;
  std::string created_at;
  std::filesystem::path path;
};

// Where a job reads its recording from: exactly one of the two is set.
struct JobSource {
  std::string topic;
  std::filesystem::path path;
  std::string url;  // http on the loopback interface only
};

class Providers {
 public:
  Providers(Database& db, std::filesystem::path data_folder, std::string base_url)
      : db_(db), data_folder_(std::move(data_folder)), base_url_(std::move(base_url)) {}

  static bool known(const std::string& provider) {
    return provider == "teams" || provider == "webex";
  }
  static std::string display_name(const std::string& provider) {
    return provider == "teams" ? "Microsoft Teams" : "Webex";
  }
  std::filesystem::path folder(const std::string& provider) const {
    return data_folder_ / "providers" / provider;
  }

  // A single-use consent link on the service's own page, valid for 10 minutes.
  Outcome<std::string> authorize_init(const User& user, const std::string& provider);
  // The consent page for a state, or a failure when it is unknown or used.
  Outcome<std::string> consent_page(const std::string& provider, const std::string& state);
  // "Allow": connects the provider and answers the deep link to send the browser to.
  Outcome<std::string> allow(const std::string& provider, const std::string& state);
  void deny(const std::string& state);

  Outcome<ProviderStatus> status(const User& user, const std::string& provider);
  Outcome<Done> disconnect(const User& user, const std::string& provider);

  std::vector<ProviderRecording> recordings(const std::string& provider) const;
  // Works out what a process-link request points at, refusing anything outside the
  // provider folder or the loopback interface.
  Outcome<JobSource> resolve(const std::string& provider, const std::string& link,
                             const std::string& item_id) const;

 private:
  Database& db_;
  std::filesystem::path data_folder_;
  std::string base_url_;
};

// Where an http:// link on this computer leads.
struct LoopbackUrl {
  std::string host;  // 127.0.0.1, ::1 or localhost
  int port = 80;
  std::string path;  // from its "/", with the query
};

// The parts of an http:// link whose host is 127.0.0.1, ::1 or localhost, without user
// information, with a port (when given) of 1 to 65535 in digits; nothing for any other link.
std::optional<LoopbackUrl> parse_loopback_http(const std::string& url);

}  // namespace vantiro::service
