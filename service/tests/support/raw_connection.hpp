#pragma once
// One client connection written byte for byte, for tests of what the server makes of the
// bytes of a connection: requests sent back to back, bodies cut short.
#include <map>
#include <optional>
#include <string>

#include "vantiro/unique_fd.hpp"

namespace vantiro::service::testing {

struct RawAnswer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  std::string header(const std::string& lower_case_name) const {
    auto it = headers.find(lower_case_name);
    return it == headers.end() ? "" : it->second;
  }
};

class RawConnection {
 public:
  // Connects to 127.0.0.1:port; throws when it cannot.
  explicit RawConnection(int port);

  // Writes all of `bytes`; false when the connection refuses them.
  bool send(const std::string& bytes);
  // The next answer, read whole (its body by Content-Length); nothing when the server
  // closed the connection before a whole answer came.
  std::optional<RawAnswer> next_answer();
  // Whether the server closed the connection (end of stream or a reset) with nothing
  // more sent.
  bool closed_by_server();
  // This end's port.
  int local_port() const;

 private:
  // More bytes into buffered_; false at the end of the stream or an error.
  bool receive_more();

  UniqueFd fd_;
  std::string buffered_;
};

}  // namespace vantiro::service::testing
