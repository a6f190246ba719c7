#include "raw_connection.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace vantiro::service::testing {

RawConnection::RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  if (!fd_.valid())
    throw std::runtime_error("socket: " + errno_text(errno));
  // Only a safety net for a server that never answers: a test fails instead of hanging.
  timeval limit{60, 0};
  ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("connect: " + errno_text(errno));
}

bool RawConnection::send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool RawConnection::receive_more() {
  char chunk[16384];
  ssize_t n = 0;
  do {
    n = ::recv(fd_.get(), chunk, sizeof chunk, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0)
    return false;
  buffered_.append(chunk, static_cast<std::size_t>(n));
  return true;
}

std::optional<RawAnswer> RawConnection::next_answer() {
  std::size_t head_end = std::string::npos;
  while ((head_end = buffered_.find("\r\n\r\n")) == std::string::npos)
    if (!receive_more())
      return std::nullopt;
  RawAnswer answer;
  std::string head = buffered_.substr(0, head_end + 2);
  std::size_t line_end = head.find("\r\n");
  std::string status_line = head.substr(0, line_end);
  std::size_t space = status_line.find(' ');
  if (space == std::string::npos)
    return std::nullopt;
  answer.status = std::atoi(status_line.c_str() + space + 1);
  for (std::size_t at = line_end + 2; at < head.size();) {
    std::size_t end = head.find("\r\n", at);
    std::string line = head.substr(at, end - at);
    at = end + 2;
    std::size_t colon = line.find(':');
    if (colon == std::string::npos)
      continue;
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::size_t value = line.find_first_not_of(' ', colon + 1);
    answer.headers[name] = value == std::string::npos ? "" : line.substr(value);
  }
  const std::size_t length = std::strtoull(answer.header("content-length").c_str(), nullptr, 10);
  buffered_.erase(0, head_end + 4);
  while (buffered_.size() < length)
    if (!receive_more())
      return std::nullopt;
  answer.body = buffered_.substr(0, length);
  buffered_.erase(0, length);
  return answer;
}

bool RawConnection::closed_by_server() {
  if (!buffered_.empty())
    return false;
  char byte = 0;
  ssize_t n = 0;
  do {
    n = ::recv(fd_.get(), &byte, 1, 0);
  } while (n < 0 && errno == EINTR);
  return n == 0 || (n < 0 && (errno == ECONNRESET || errno == EPIPE));
}

int RawConnection::local_port() const {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return -1;
  return ntohs(address.sin_port);
}

}  // namespace vantiro::service::testing
