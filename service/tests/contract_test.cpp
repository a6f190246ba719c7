// The HTTP contract the desktop interface relies on: every keyed endpoint refuses a
// missing or wrong key with JSON, answers have the documented shapes, unknown paths and
// failures answer JSON too, and the interface's origin passes CORS.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include "test_service.hpp"
#include "util/worker_process.hpp"

namespace vantiro::service::testing {
namespace {

using nlohmann::json;

struct Endpoint {
  const char* method;
  const char* path;
};

const Endpoint kKeyed[] = {
    {"GET", "/credits"},
    {"POST", "/ai/video-to-pptx"},
    {"POST", "/ai/pptx-to-images"},
    {"GET", "/integrations/teams/status"},
    {"GET", "/integrations/webex/status"},
    {"GET", "/integrations/jobs?limit=50"},
    {"POST", "/integrations/teams/authorize-init"},
    {"POST", "/integrations/webex/authorize-init"},
    {"POST", "/integrations/teams/disconnect"},
    {"POST", "/integrations/webex/process-link"},
    {"POST", "/integrations/teams/process-link"},
    {"GET", "/integrations/teams/recordings"},
    {"GET", "/integrations/jobs/00000000-0000-0000-0000-000000000000/download"},
};

httplib::Result send(httplib::Client& http, const Endpoint& endpoint,
                     const httplib::Headers& headers) {
  if (std::string(endpoint.method) == "GET")
    return http.Get(endpoint.path, headers);
  return http.Post(endpoint.path, headers, "{}", "application/json");
}

class ContractTest : public ::testing::Test {
 protected:
  TestService service;
  std::unique_ptr<httplib::Client> http = service.client();
};

TEST_F(ContractTest, KeyedEndpointsRefuseMissingAndWrongKeysWithJsonErrors) {
  for (const auto& endpoint : kKeyed) {
    for (const httplib::Headers& headers :
         {httplib::Headers{}, httplib::Headers{{"X-API-Key", "vk_not-a-real-key"}}}) {
      SCOPED_TRACE(std::string(endpoint.method) + " " + endpoint.path);
      auto res = send(*http, endpoint, headers);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 401);
      auto body = json::parse(res->body, nullptr, false);
      ASSERT_TRUE(body.is_object()) << res->body;
      EXPECT_FALSE(body.value("error", "").empty());
    }
  }
}

TEST_F(ContractTest, KeyedAnswersHaveTheirShapes) {
  std::string key = service.signed_in_key("shape@example.com");
  auto headers = service.key_headers(key);

  auto credits = http->Get("/credits", headers);
  ASSERT_TRUE(credits);
  EXPECT_EQ(credits->status, 200);
  auto account = json::parse(credits->body);
  EXPECT_TRUE(account.at("user_id").is_string());
  EXPECT_FALSE(account.at("user_id").get<std::string>().empty());
  EXPECT_EQ(account.at("email"), "shape@example.com");

  for (const char* provider : {"teams", "webex"}) {
    auto status = http->Get(std::string("/integrations/") + provider + "/status", headers);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 200);
    EXPECT_EQ(json::parse(status->body).at("connected"), false);

    auto init = http->Post(std::string("/integrations/") + provider + "/authorize-init", headers,
                           "", "application/json");
    ASSERT_TRUE(init);
    EXPECT_EQ(init->status, 200);
    std::string url = json::parse(init->body).at("authorize_url");
    EXPECT_EQ(url.rfind("http://127.0.0.1:" + std::to_string(service.port()) + "/", 0), 0u) << url;

    auto disconnect = http->Post(std::string("/integrations/") + provider + "/disconnect", headers,
                                 "", "application/json");
    ASSERT_TRUE(disconnect);
    EXPECT_EQ(disconnect->status, 200);
  }

  auto jobs = http->Get("/integrations/jobs?limit=50", headers);
  ASSERT_TRUE(jobs);
  EXPECT_EQ(jobs->status, 200);
  EXPECT_TRUE(json::parse(jobs->body).at("jobs").is_array());

  // Teams is not connected: 401 is what tells the interface its session ended.
  auto recordings = http->Get("/integrations/teams/recordings", headers);
  ASSERT_TRUE(recordings);
  EXPECT_EQ(recordings->status, 401);
  EXPECT_TRUE(json::parse(recordings->body).contains("error"));

  auto missing =
      http->Get("/integrations/jobs/00000000-0000-0000-0000-000000000000/download", headers);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_TRUE(json::parse(missing->body).contains("error"));
}

TEST_F(ContractTest, UnknownPathsAndBadBodiesAnswerJsonErrors) {
  struct Case {
    const char* path;
    const char* body;
    int status;
  };
  const Case cases[] = {
      {"/no-such-endpoint", "{}", 404},
      {"/login", "not json", 400},
      {"/login", "[1, 2]", 400},
      {"/register", "{\"email\": 5, \"password\": true}", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.body);
    auto res = http->Post(c.path, c.body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    auto body = json::parse(res->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << res->body;
    EXPECT_FALSE(body.value("error", "").empty());
  }
}

// The status line of the answer to a request written as is on a fresh connection, or an
// empty text when none came within five seconds.
std::string raw_exchange(int port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
    char buffer[512];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0)
      answer.assign(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return answer.substr(0, answer.find("\r\n"));
}

TEST_F(ContractTest, APostWithoutABodyOrLengthIsAnsweredAtOnce) {
  // As `curl -X POST` sends it: no Content-Length, no chunks.
  for (const char* path : {"/integrations/teams/authorize-init", "/ai/video-to-pptx", "/login"}) {
    std::string request =
        std::string("POST ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-Key: vk_wrong\r\n\r\n";
    std::string status = raw_exchange(service.port(), request);
    EXPECT_TRUE(status == "HTTP/1.1 401 Unauthorized" || status == "HTTP/1.1 400 Bad Request")
        << path << ": " << status;
  }
}

TEST_F(ContractTest, OnlyUploadsTakeLargeBodiesOthersAreRefusedFromTheirHeaders) {
  // Headers announcing 4 GiB and no body at all: an answer can only come from the
  // headers. Unknown paths and trailing slashes included, and no key is needed for that.
  struct Case {
    const char* request_line;
    const char* status;
  };
  const Case cases[] = {
      {"POST /no-such-endpoint", "HTTP/1.1 413 Payload Too Large"},
      {"POST /login", "HTTP/1.1 413 Payload Too Large"},
      {"POST /login/", "HTTP/1.1 413 Payload Too Large"},
      {"POST /ai/video-to-pptx/", "HTTP/1.1 413 Payload Too Large"},
      {"POST /integrations/teams/process-link/", "HTTP/1.1 413 Payload Too Large"},
      {"PUT /login", "HTTP/1.1 405 Method Not Allowed"},
      {"PATCH /no-such-endpoint", "HTTP/1.1 405 Method Not Allowed"},
  };
  for (const auto& c : cases) {
    std::string request = std::string(c.request_line) +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                          "Content-Length: 4294967296\r\n\r\n";
    EXPECT_EQ(raw_exchange(service.port(), request), c.status) << c.request_line;
  }

  // A body over the small limit that is still sent is refused too, readably...
  for (const char* path : {"/no-such-endpoint", "/register/"}) {
    auto res = http->Post(path, std::string(3 << 20, ' '), "application/json");
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 413) << path;
    EXPECT_TRUE(json::parse(res->body).contains("error"));
  }
  // ...while an upload route takes it: this one gets as far as looking at the file.
  std::string key = service.signed_in_key("big@example.com");
  httplib::MultipartFormDataItems items = {
      {"file", std::string(3 << 20, 'x'), "big.mp4", "video/mp4"}};
  auto upload = http->Post("/ai/video-to-pptx", service.key_headers(key), items);
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->status, 422) << upload->body;
}

TEST_F(ContractTest, JsonRoutesTakeOnlyJsonAndOnlyFromTheAppOrAProgram) {
  std::string key = service.signed_in_key("owner@example.com");
  const std::string own_origin = "http://127.0.0.1:" + std::to_string(service.port());
  struct Case {
    std::string what, path, type, origin;
    int status;
  };
  const std::string account = R"({"email":"page@example.com","password":"from a page"})";
  const Case cases[] = {
      {"text/plain", "/register", "text/plain", "", 415},
      {"a form", "/register", "application/x-www-form-urlencoded", "", 415},
      {"multipart", "/login", "multipart/form-data; boundary=x", "", 415},
      {"no type", "/login", "", "", 415},
      {"JSON from another site", "/register", "application/json", "http://evil.example", 403},
      {"JSON from an opaque page", "/login", "application/json", "null", 403},
      {"JSON from a look-alike", "/register", "application/json", "vantiro-app://main.evil", 403},
      {"process-link as text", "/integrations/teams/process-link", "text/plain", "", 415},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    httplib::Headers headers = service.key_headers(key);
    if (!c.origin.empty())
      headers.emplace("Origin", c.origin);
    auto res = http->Post(c.path, headers, account, c.type.c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_FALSE(json::parse(res->body, nullptr, false).value("error", "").empty());
  }
  // None of them made an account (no verification mail went out).
  EXPECT_EQ(service.latest_token("page@example.com"), "");

  // Six bad sign-ins from a web page lock nobody out: they never reach the account.
  for (int i = 0; i < 6; ++i) {
    auto res =
        http->Post("/login", httplib::Headers{{"Origin", "http://evil.example"}},
                   R"({"email":"owner@example.com","password":"wrong guess"})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
  }
  auto own = http->Post("/login", R"({"email":"owner@example.com","password":"correct horse"})",
                        "application/json; charset=utf-8");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 200) << own->body;
  EXPECT_FALSE(json::parse(own->body).value("api_key", "").empty());

  // The app's pages pass, JSON and uploads alike, and so does the service's own consent
  // page (here with a made-up state, which the route itself refuses).
  auto app = http->Post("/register", httplib::Headers{{"Origin", "vantiro-app://main"}}, account,
                        "application/json");
  ASSERT_TRUE(app);
  EXPECT_EQ(app->status, 200) << app->body;
  EXPECT_EQ(app->get_header_value("Access-Control-Allow-Origin"), "vantiro-app://main");
  httplib::MultipartFormDataItems deck = {{"file", "not a deck", "slides.pptx", ""}};
  auto upload =
      http->Post("/ai/pptx-to-images",
                 httplib::Headers{{"Origin", "vantiro-app://main"}, {"X-API-Key", key}}, deck);
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->status, 422) << upload->body;
  auto consent =
      http->Post("/integrations/teams/authorize", httplib::Headers{{"Origin", own_origin}},
                 "state=made-up&decision=allow", "application/x-www-form-urlencoded");
  ASSERT_TRUE(consent);
  EXPECT_EQ(consent->status, 400);
}

TEST_F(ContractTest, OversizedJsonBodiesAreRefusedBeforeReading) {
  std::string huge(2 << 20, 'x');
  auto res = http->Post("/login", huge, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_TRUE(json::parse(res->body).contains("error"));
}

TEST_F(ContractTest, TheAppOriginPassesCorsAndOthersDoNot) {
  httplib::Headers app = {{"Origin", "vantiro-app://main"},
                          {"Access-Control-Request-Method", "POST"},
                          {"Access-Control-Request-Headers", "x-api-key,content-type"}};
  auto preflight = http->Options("/ai/video-to-pptx", app);
  ASSERT_TRUE(preflight);
  EXPECT_LT(preflight->status, 300);
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "vantiro-app://main");
  std::string allowed = preflight->get_header_value("Access-Control-Allow-Headers");
  EXPECT_NE(allowed.find("X-API-Key"), std::string::npos);
  EXPECT_NE(allowed.find("Content-Type"), std::string::npos);

  // Plain answers, errors included, carry the header for the app's origin only.
  auto answer = http->Get("/credits", httplib::Headers{{"Origin", "vantiro-app://main"}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 401);
  EXPECT_EQ(answer->get_header_value("Access-Control-Allow-Origin"), "vantiro-app://main");

  auto stranger = http->Get("/credits", httplib::Headers{{"Origin", "http://evil.example"}});
  ASSERT_TRUE(stranger);
  EXPECT_FALSE(stranger->has_header("Access-Control-Allow-Origin"));
  auto stranger_preflight =
      http->Options("/login", httplib::Headers{{"Origin", "http://evil.example"}});
  ASSERT_TRUE(stranger_preflight);
  EXPECT_FALSE(stranger_preflight->has_header("Access-Control-Allow-Origin"));
}

TEST(ServiceProgramTest, AnnouncesItselfServesAndStopsOnSigterm) {
  auto data = make_temp_folder("vantiro-service-program-");
  int port = free_port();
  auto child = WorkerProcess::spawn(
      {VANTIRO_SERVICE_BINARY, "--port", std::to_string(port), "--data", data.string()});
  ASSERT_TRUE(child) << child.error();
  std::string ready = "vantiro-service listening on http://127.0.0.1:" + std::to_string(port);
  bool announced = false;
  while (!announced) {
    auto line = child->read_line(std::chrono::seconds(20));
    ASSERT_TRUE(line) << line.error();
    announced = line->find(ready) != std::string::npos;
  }
  httplib::Client http("127.0.0.1", port);
  auto answer = http.Post("/login", R"({"email":"x@example.com","password":"whatever1"})",
                          "application/json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 401);
  int status = child->terminate(std::chrono::seconds(10));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(std::filesystem::exists(data / "vantiro-service.sqlite3"));
  std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace vantiro::service::testing
