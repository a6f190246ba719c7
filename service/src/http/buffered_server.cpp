#include "http/buffered_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace vantiro::service {

namespace {

// One read from the socket: large enough that a body arrives in a few hundred reads
// rather than tens of thousands.
constexpr std::size_t kReadBlock = 256 * 1024;
// How often a connection waiting for its next request looks whether the server stops or
// another connection waits for its thread.
constexpr int kIdleSliceMs = 100;

int timeout_ms(time_t seconds, time_t microseconds) {
  return static_cast<int>(seconds * 1000 + microseconds / 1000);
}

// Waits until `sock` has `events` or `ms` milliseconds passed; >0 ready, 0 timed out.
int wait_for(int sock, short events, int ms) {
  pollfd entry{sock, events, 0};
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, ms);
  } while (ready < 0 && errno == EINTR);
  return ready;
}

void address_of(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

// One connection's socket, read through a buffer that lives as long as the connection
// (bytes read ahead belong to the next request on it).
class BufferedSocketStream final : public httplib::Stream {
 public:
  BufferedSocketStream(socket_t sock, int read_timeout_ms, int write_timeout_ms)
      : sock_(sock), read_timeout_ms_(read_timeout_ms), write_timeout_ms_(write_timeout_ms) {}

  bool has_buffered() const { return start_ < end_; }
  // Bytes handed to the library so far (read ahead and still buffered ones not counted).
  std::uint64_t delivered() const { return delivered_; }

  bool is_readable() const override {
    return has_buffered() || wait_for(sock_, POLLIN, read_timeout_ms_) > 0;
  }
  bool is_writable() const override { return wait_for(sock_, POLLOUT, write_timeout_ms_) > 0; }

  ssize_t read(char* ptr, size_t size) override {
    if (!has_buffered()) {
      if (!is_readable())
        return -1;
      if (size >= kReadBlock)
        return count(receive(ptr, size));
      buffer_.resize(kReadBlock);
      const ssize_t n = receive(buffer_.data(), buffer_.size());
      if (n <= 0)
        return n;
      start_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    const std::size_t n = std::min(size, end_ - start_);
    std::memcpy(ptr, buffer_.data() + start_, n);
    start_ += n;
    return count(static_cast<ssize_t>(n));
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable())
      return -1;
    ssize_t n = 0;
    do {
      n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      address_of(address, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      address_of(address, ip, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  ssize_t count(ssize_t n) {
    if (n > 0)
      delivered_ += static_cast<std::uint64_t>(n);
    return n;
  }

  ssize_t receive(char* ptr, size_t size) {
    ssize_t n = 0;
    do {
      n = ::recv(sock_, ptr, size, 0);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  socket_t sock_;
  int read_timeout_ms_;
  int write_timeout_ms_;
  std::vector<char> buffer_;
  std::size_t start_ = 0;  // the unread bytes of buffer_ are [start_, end_)
  std::size_t end_ = 0;
  std::uint64_t delivered_ = 0;
};

// The length of a request's body as its headers give it, when its end can be known from
// them: none given is no body; chunks, several lengths or one that is not a plain
// number are not known.
std::optional<std::uint64_t> declared_body_length(const httplib::Headers& headers) {
  if (headers.count("Transfer-Encoding") > 0)
    return std::nullopt;
  const auto [first, last] = headers.equal_range("Content-Length");
  if (first == last)
    return 0;
  if (std::next(first) != last)
    return std::nullopt;
  const std::string& text = first->second;
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return length;
}

// The requests of one connection, as far as deciding whether it may stay open needs.
struct Connection {
  explicit Connection(const BufferedSocketStream& read_from) : stream(read_from) {}

  void begin_request() {
    body_length.reset();
    close_after_answer = false;
  }
  // Called by the library once the headers are read, before any of the body is.
  void headers_read(const httplib::Request& req) {
    body_length = declared_body_length(req.headers);
    body_start = stream.delivered();
  }
  bool body_read_whole() const {
    return body_length && stream.delivered() - body_start == *body_length;
  }

  const BufferedSocketStream& stream;
  // Of the request being served: its body's length when known (never before its
  // headers are read: a request the library refuses while reading them is not), and how
  // much of the connection the library had read when the body began.
  std::optional<std::uint64_t> body_length;
  std::uint64_t body_start = 0;
  bool close_after_answer = false;
};

// The connection this thread serves. The library gives the handler that settles the
// connection the request and the answer only; the connection is this thread's.
thread_local Connection* t_connection = nullptr;

class ServingConnection {
 public:
  explicit ServingConnection(Connection& connection) { t_connection = &connection; }
  ~ServingConnection() { t_connection = nullptr; }
  ServingConnection(const ServingConnection&) = delete;
  ServingConnection& operator=(const ServingConnection&) = delete;
};

}  // namespace

BufferedServer::BufferedServer() {
  httplib::Server::set_post_routing_handler(
      [this](const httplib::Request& req, httplib::Response& res) {
        settle_connection(res);
        if (answer_handler_)
          answer_handler_(req, res);
      });
  new_task_queue = [this] {
    auto* threads = new ConnectionThreads(connection_threads_);
    threads_ = threads;
    return threads;
  };
}

BufferedServer& BufferedServer::set_post_routing_handler(Handler handler) {
  answer_handler_ = std::move(handler);
  return *this;
}

bool BufferedServer::widen_listen_backlog() {
  // A larger number is cut to the system's limit by the kernel; the limit itself may
  // have been raised above the headers' SOMAXCONN.
  int backlog = SOMAXCONN;
  std::ifstream limit("/proc/sys/net/core/somaxconn");
  int configured = 0;
  if (limit >> configured && configured > backlog)
    backlog = configured;
  // On Linux, listen() on a socket that listens already only changes its backlog.
  return svr_sock_ != INVALID_SOCKET && ::listen(svr_sock_, backlog) == 0;
}

bool BufferedServer::others_waiting() const {
  ConnectionThreads* threads = threads_.load();
  return threads != nullptr && threads->starved();
}

void BufferedServer::settle_connection(httplib::Response& res) {
  Connection* connection = t_connection;
  if (connection == nullptr)
    return;
  // The library closes after this answer already: the last one the keep-alive count
  // allows, or the client asked to.
  if (res.get_header_value("Connection") == "close") {
    connection->close_after_answer = true;
    return;
  }
  if (connection->body_read_whole() && !others_waiting())
    return;
  res.headers.erase("Keep-Alive");
  res.set_header("Connection", "close");
  connection->close_after_answer = true;
}

bool BufferedServer::next_request_arrives(socket_t sock, bool answered_before) const {
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
  while (svr_sock_ != INVALID_SOCKET && std::chrono::steady_clock::now() < until) {
    const int ready = wait_for(sock, POLLIN, kIdleSliceMs);
    if (ready != 0)
      return ready > 0;
    // An idle kept-alive connection gives its thread to one that waits. Not a new one:
    // its client is about to send the request it connected for.
    if (answered_before && others_waiting())
      return false;
  }
  return false;
}

bool BufferedServer::process_and_close_socket(socket_t sock) {
  // An answer goes out in two writes, headers then body. On a connection that stays open,
  // Nagle's algorithm would hold the second until the client acknowledges the first,
  // which a client delays by up to 40 ms: every request would take that long.
  const int no_delay = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
  BufferedSocketStream stream(sock, timeout_ms(read_timeout_sec_, read_timeout_usec_),
                              timeout_ms(write_timeout_sec_, write_timeout_usec_));
  Connection connection(stream);
  ServingConnection serving(connection);
  bool served = false;
  bool answered = false;
  for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
    if (!stream.has_buffered() && !next_request_arrives(sock, answered))
      break;
    connection.begin_request();
    bool client_closes = false;
    served =
        process_request(stream, left == 1, client_closes,
                        [&connection](httplib::Request& req) { connection.headers_read(req); });
    answered = true;
    if (!served || client_closes || connection.close_after_answer)
      break;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return served;
}

}  // namespace vantiro::service
