#pragma once
// A real vantiro-service on 127.0.0.1 with a free port and a private data folder, served
// on a thread of the test; stopped and joined when the fixture goes away.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "http/server.hpp"

namespace vantiro::service::testing {

class TestService {
 public:
  // `data` empty: a fresh temporary folder, removed at the end. `configure` may change
  // the configuration before the service is made.
  explicit TestService(std::filesystem::path data = {},
                       std::uintmax_t max_recording_bytes = 64ull << 20,
                       const std::function<void(ServiceConfig&)>& configure = {});
  ~TestService();
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  int port() const { return service_->port(); }
  // Stops the service (as SIGTERM does) while the fixture lives on; joins at the end.
  void stop() { service_->stop(); }
  const std::filesystem::path& data() const { return data_; }
  std::unique_ptr<httplib::Client> client() const;
  httplib::Headers key_headers(const std::string& key) const { return {{"X-API-Key", key}}; }

  // Registers, reads the verification link from the outbox and redeems it.
  std::string signed_in_key(const std::string& email,
                            const std::string& password = "correct horse");
  // The token in the newest verification mail for `email`.
  std::string latest_token(const std::string& email) const;

 private:
  std::filesystem::path data_;
  bool own_data_ = false;
  std::unique_ptr<Service> service_;
  std::thread thread_;
};

// A fresh empty folder under the system's temporary folder.
std::filesystem::path make_temp_folder(const std::string& prefix);

// A TCP port on 127.0.0.1 that was free a moment ago, for a service program started by a
// test.
int free_port();

}  // namespace vantiro::service::testing
