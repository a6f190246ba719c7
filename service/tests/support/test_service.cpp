/*
 * Runs the service inside the test process on a thread of its own, and opens accounts on it over
 * HTTP as a client would. The constructor creates, binds and starts the service and returns once
 * it is ready; the destructor undoes this in reverse. Verification tokens come from the mails in
 * the data folder's outbox, so the account helpers depend on data_ being the folder the service
 * uses.
 */
#include "test_service.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantiro::service::testing {

namespace fs = std::filesystem;

// mkdtemp writes the final name over the X's, so it needs a buffer of its own to change.
fs::path make_temp_folder(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  char* made = ::mkdtemp(pattern.data());
  if (made == nullptr)
    throw std::runtime_error("mkdtemp failed");
  return made;
}

// Binding to port 0 makes the system choose a port, which getsockname then reads. Nothing reserves
// it after the close.
int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  ::close(fd);
  return ntohs(addr.sin_port);
}

TestService::TestService(fs::path data, std::uintmax_t max_recording_bytes,
                         const std::function<void(ServiceConfig&)>& configure)
    : data_(std::move(data)) {
  if (data_.empty()) {
    data_ = make_temp_folder("vantiro-service-test-");
    own_data_ = true;
  }
  ServiceConfig config;
  config.data_folder = data_;
  config.port = 0;
  config.render_worker = VANTIRO_RENDER_WORKER;
  config.ocr_worker = VANTIRO_OCR_WORKER;
  config.render_workers = 2;
  config.generation_slots = 2;
  config.max_recording_bytes = max_recording_bytes;
  config.max_deck_bytes = 32ull << 20;
  // Runs last, so it can override every setting above. It should leave data_folder alone, since
  // data_ keeps the earlier path.
  if (configure)
    configure(config);
  auto created = Service::create(config);
  if (!created)
    throw std::runtime_error(created.error());
  service_ = std::move(*created);
  // Binding before the thread exists lets a failure leave as an exception; destroying a thread
  // that is still joinable would end the program.
  if (auto st = service_->bind(); !st)
    throw std::runtime_error(st.error());
  service_->start_jobs();
  thread_ = std::thread([this] { (void)service_->run(); });
  service_->wait_until_ready();
}

// run() must return before the join can finish, and the service must outlive the thread that uses
// it. The folder goes last, and only if the fixture made it.
TestService::~TestService() {
  service_->stop();
  thread_.join();
  service_.reset();
  if (own_data_) {
    std::error_code ec;
    fs::remove_all(data_, ec);
  }
}

std::unique_ptr<httplib::Client> TestService::client() const {
  auto client = std::make_unique<httplib::Client>("127.0.0.1", port());
  client->set_read_timeout(std::chrono::seconds(60));
  client->set_write_timeout(std::chrono::seconds(60));
  return client;
}

// "Newest" means the greatest file name, not the latest modification time. Returns "" when no mail
// to this address holds a link.
std::string TestService::latest_token(const std::string& email) const {
  fs::path newest;
  std::string newest_token;
  for (const auto& entry : fs::directory_iterator(data_ / "outbox")) {
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    std::string mail = text.str();
    if (mail.find("To: <" + email + ">") == std::string::npos)
      continue;
    std::smatch match;
    std::regex link("vantiro://verify\\?token=([A-Za-z0-9_-]+)");
    if (std::regex_search(mail, match, link) && (newest.empty() || entry.path() > newest)) {
      newest = entry.path();
      newest_token = match[1];
    }
  }
  return newest_token;
}

std::string TestService::signed_in_key(const std::string& email, const std::string& password) {
  auto http = client();
  nlohmann::json body = {{"email", email}, {"password", password}, {"client", "vantiro"}};
  auto registered = http->Post("/register", body.dump(), "application/json");
  // A result without an answer converts to false, so it is tested before the status is read.
  if (!registered || registered->status != 200)
    throw std::runtime_error("register failed");
  auto verified = http->Get("/verify?token=" + latest_token(email));
  if (!verified || verified->status != 200)
    throw std::runtime_error("verify failed");
  return nlohmann::json::parse(verified->body).at("api_key").get<std::string>();
}

}  // namespace vantiro::service::testing
