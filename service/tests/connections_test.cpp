// Connections: a burst of new ones waits in the kernel's queue instead of being dropped;
// one stays open for the next request exactly when its request's body was read to the
// end, so that the rest of a body is never taken for a request; a client that stops in
// the middle of a body loses its connection, not a server thread.
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "http/connection_threads.hpp"
#include "raw_connection.hpp"
#include "test_service.hpp"

namespace vantiro::service::testing {
namespace {

using nlohmann::json;

// The backlog of the socket listening on 127.0.0.1:`port` as the kernel keeps it (what
// `ss -lt` shows as Send-Q), read through the socket diagnostics; -1 when not found.
int listen_backlog(int port) {
  UniqueFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!fd.valid())
    return -1;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  ask.request.sdiag_family = AF_INET;
  ask.request.sdiag_protocol = IPPROTO_TCP;
  ask.request.idiag_states = 1u << TCP_LISTEN;
  if (::send(fd.get(), &ask, sizeof ask, 0) != static_cast<ssize_t>(sizeof ask))
    return -1;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t received = ::recv(fd.get(), buffer.data(), buffer.size(), 0);
    if (received <= 0)
      return -1;
    for (std::size_t at = 0; at + sizeof(nlmsghdr) <= static_cast<std::size_t>(received);) {
      nlmsghdr header;
      std::memcpy(&header, buffer.data() + at, sizeof header);
      if (header.nlmsg_type == NLMSG_DONE || header.nlmsg_type == NLMSG_ERROR ||
          header.nlmsg_len < sizeof header)
        return -1;
      inet_diag_msg socket_info;
      std::memcpy(&socket_info, buffer.data() + at + sizeof header, sizeof socket_info);
      if (ntohs(socket_info.id.idiag_sport) == port)
        return static_cast<int>(socket_info.idiag_wqueue);
      at += (header.nlmsg_len + 3u) & ~3u;
    }
  }
}

TEST(ConnectionBurstTest, TheListenQueueIsAsLongAsTheSystemAllows) {
  TestService service;
  int system_limit = 0;
  std::ifstream("/proc/sys/net/core/somaxconn") >> system_limit;
  ASSERT_GT(system_limit, 0);
  // The library's own backlog of 5 drops the handshakes of a burst of clients; each then
  // waits for its SYN to be sent again, a second later.
  EXPECT_EQ(listen_backlog(service.port()), system_limit);
}

class KeepAliveTest : public ::testing::Test {
 protected:
  static std::string request(const std::string& line, const std::string& headers,
                             const std::string& body) {
    return line + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }

  TestService service;
  std::string key = service.signed_in_key("keep@example.com");
  // A whole request for /credits. Sent as the body of each first request: a server that
  // took the rest of a body for a request would answer it.
  std::string credits =
      "GET /credits HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-Key: " + key + "\r\n\r\n";
};

TEST_F(KeepAliveTest, TheConnectionStaysOpenExactlyWhenTheBodyWasReadToItsEnd) {
  const std::string boundary = "----keep-alive-test";
  const std::string form = "--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"file\"; "
                           "filename=\"a.mp4\"\r\n\r\n" +
                           credits + "\r\n--" + boundary + "--\r\n";
  struct Case {
    std::string what;
    std::string first;  // the first request, written as is
    int status;
    bool kept;
  };
  const Case cases[] = {
      {"a JSON body the route reads",
       request("POST /register", "Content-Type: application/json\r\n", credits), 400, true},
      {"a body refused for its type, read and dropped",
       request("POST /register", "Content-Type: text/plain\r\n", credits), 415, true},
      {"an upload refused for its key, read and dropped",
       request("POST /ai/video-to-pptx",
               "X-API-Key: vk_wrong\r\nContent-Type: multipart/form-data; boundary=" + boundary +
                   "\r\n",
               form),
       401, true},
      {"a POST without a body",
       "POST /integrations/teams/disconnect HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-Key: " + key +
           "\r\n\r\n",
       200, true},
      {"a body refused unread for its origin",
       request("POST /register",
               "Origin: http://evil.example\r\nContent-Type: application/json\r\n", credits),
       403, false},
      {"a body the route never reads (a GET)", request("GET /verify?token=x", "", credits), 400,
       false},
      {"a body in chunks",
       "POST /register HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
       "Transfer-Encoding: chunked\r\n\r\n" +
           [&] {
             char size[16];
             std::snprintf(size, sizeof size, "%zx", credits.size());
             return std::string(size) + "\r\n" + credits + "\r\n0\r\n\r\n";
           }(),
       415, false},
      {"a body over the limit, refused from its headers",
       "POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
       "Content-Length: 33554432\r\n\r\n" +
           credits,
       413, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawConnection connection(service.port());
    // The next request follows at once, as a client that pipelines sends it.
    ASSERT_TRUE(connection.send(c.first + credits));
    auto first = connection.next_answer();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, c.status) << first->body;
    EXPECT_TRUE(json::parse(first->body, nullptr, false).is_object()) << first->body;
    if (c.kept) {
      EXPECT_NE(first->header("connection"), "close");
      auto second = connection.next_answer();
      ASSERT_TRUE(second) << "the request after it was not answered";
      EXPECT_EQ(second->status, 200) << second->body;
      EXPECT_EQ(json::parse(second->body).at("email"), "keep@example.com");
    } else {
      // The answer says so, and nothing of what followed is answered.
      EXPECT_EQ(first->header("connection"), "close");
      EXPECT_TRUE(connection.closed_by_server());
    }
  }
}

TEST_F(KeepAliveTest, OneConnectionCarriesManyRequests) {
  RawConnection connection(service.port());
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(connection.send(credits));
    auto answer = connection.next_answer();
    ASSERT_TRUE(answer) << "request " << i;
    EXPECT_EQ(answer->status, 200);
    EXPECT_NE(answer->header("connection"), "close") << "request " << i;
  }
}

// The descriptor of this process's own socket from 127.0.0.1:`local_port` to
// `peer_port` (the server's end of a test's connection, the server being in-process).
int own_socket(int local_port, int peer_port) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in local{}, peer{};
    socklen_t local_length = sizeof local, peer_length = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) == 0 &&
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) == 0 &&
        local.sin_family == AF_INET && ntohs(local.sin_port) == local_port &&
        ntohs(peer.sin_port) == peer_port)
      return fd;
  }
  return -1;
}

TEST_F(KeepAliveTest, AnswersLeaveWithoutWaitingForAcknowledgements) {
  // An answer is written as headers, then body. With Nagle's algorithm on, the body of
  // each answer on a kept-alive connection waits for the client's delayed acknowledgement
  // of the headers: 40 ms per request.
  RawConnection connection(service.port());
  ASSERT_TRUE(connection.send(credits));
  ASSERT_TRUE(connection.next_answer());
  const int server_end = own_socket(service.port(), connection.local_port());
  ASSERT_GE(server_end, 0);
  int no_delay = 0;
  socklen_t length = sizeof no_delay;
  ASSERT_EQ(::getsockopt(server_end, IPPROTO_TCP, TCP_NODELAY, &no_delay, &length), 0);
  EXPECT_NE(no_delay, 0);
}

TEST(HalfSentBodyTest, TheConnectionEndsAndTheRestIsNeverTakenForARequest) {
  // A short silence limit, so that the test does not wait the default half minute.
  TestService service({}, 64ull << 20,
                      [](ServiceConfig& config) { config.read_timeout = std::chrono::seconds(1); });
  std::string key = service.signed_in_key("half@example.com");
  std::string credits =
      "GET /credits HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-Key: " + key + "\r\n\r\n";
  struct Case {
    const char* path;
    std::string type;
    std::string half;  // the half of the body that is sent
  };
  const Case cases[] = {
      {"/register", "application/json", R"({"email":"half@example.com",)"},
      {"/ai/video-to-pptx", "multipart/form-data; boundary=half",
       "--half\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.mp4\"\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    RawConnection connection(service.port());
    ASSERT_TRUE(connection.send(
        std::string("POST ") + c.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-Key: " + key +
        "\r\nContent-Type: " + c.type + "\r\nContent-Length: " +
        std::to_string(c.half.size() * 2 + credits.size()) + "\r\n\r\n" + c.half));
    // The client says nothing more: the server gives up on the body and says so.
    auto answer = connection.next_answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400) << answer->body;
    EXPECT_EQ(answer->header("connection"), "close");
    // What the client sends late is not read as a request.
    (void)connection.send(c.half + credits);
    EXPECT_TRUE(connection.closed_by_server());
  }
  // And the service still answers.
  RawConnection next(service.port());
  ASSERT_TRUE(next.send(credits));
  auto answer = next.next_answer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

TEST(ConnectionThreadsTest, AConnectionWaitingForAThreadIsSeen) {
  ConnectionThreads threads(1);
  std::promise<void> first_started, second_started, release;
  std::shared_future<void> released = release.get_future().share();
  threads.enqueue([&] {
    first_started.set_value();
    released.wait();
  });
  first_started.get_future().wait();
  EXPECT_FALSE(threads.starved());
  threads.enqueue([&] { second_started.set_value(); });
  EXPECT_TRUE(threads.starved());
  release.set_value();
  second_started.get_future().wait();
  EXPECT_FALSE(threads.starved());
  threads.shutdown();
}

}  // namespace
}  // namespace vantiro::service::testing
