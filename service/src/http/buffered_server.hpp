#pragma once
// The HTTP server with large socket reads. The library's own connection reads a request
// body 4 KiB at a time, a poll and a recv for each; a recording of hundreds of megabytes
// then costs more in system calls than in writing it to disk. Here each connection reads
// the socket in large blocks and hands the library what it asks for out of them; request
// handling, routing and answers stay the library's own.
#include <httplib.h>

namespace vantiro::service {

class BufferedServer : public httplib::Server {
 private:
  // A task of the server's thread pool: serves the requests of one connection (as many
  // as the keep-alive count allows), then closes it.
  bool process_and_close_socket(socket_t sock) override;
};

}  // namespace vantiro::service
