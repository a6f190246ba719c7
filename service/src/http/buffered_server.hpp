#pragma once
// The HTTP server with large socket reads. The library's own connection reads a request
// body 4 KiB at a time, a poll and a recv for each; a recording of hundreds of megabytes
// then costs more in system calls than in writing it to disk. Here each connection reads
// the socket in large blocks and hands the library what it asks for out of them; request
// handling, routing and answers stay the library's own.
#include <httplib.h>

#include <string_view>

namespace vantiro::service {

// This class leans on the library's internals, which change between its releases without
// notice: it overrides the private virtual Server::process_and_close_socket, calls the
// protected Server::process_request(Stream&, bool, bool&, callback), and reads the protected
// members svr_sock_, keep_alive_max_count_, keep_alive_timeout_sec_ and the read/write
// timeouts; it also relies on the task queue running process_and_close_socket once per
// accepted connection. All of that was checked against 0.11 only.
static_assert(std::string_view(CPPHTTPLIB_VERSION).starts_with("0.11."),
              "BufferedServer was written against cpp-httplib 0.11's internals; check "
              "process_and_close_socket, process_request and the members it reads against "
              "this version, then widen this check.");

class BufferedServer : public httplib::Server {
 private:
  // A task of the server's thread pool: serves the requests of one connection (as many
  // as the keep-alive count allows), then closes it.
  bool process_and_close_socket(socket_t sock) override;
};

}  // namespace vantiro::service
