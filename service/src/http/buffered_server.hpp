#pragma once
// The HTTP server with large socket reads and persistent connections that stay safe.
//
// Reads: the library's own connection reads a request body 4 KiB at a time, a poll and a
// recv for each; a recording of hundreds of megabytes then costs more in system calls than
// in writing it to disk. Here each connection reads the socket in large blocks and hands
// the library what it asks for out of them; request handling, routing and answers stay
// the library's own.
//
// Connections: one is kept open for the next request only when the request's body (if it
// had one) was read to its exact end. A body that a route refused unread, read only in
// part (a limit, a client that stopped sending) or sent in chunks (whose end the server
// cannot see from here) closes the connection after the answer, which says so: what is
// left of that body would otherwise be read as the next request. A connection also
// closes after its answer when others wait for a thread, so that kept-alive connections
// cannot hold every thread.
//
// Configure before listening, from one thread.
#include <atomic>
#include <cstddef>
#include <string_view>

#include <httplib.h>

#include "http/connection_threads.hpp"

namespace vantiro::service {

// This class leans on the library's internals, which change between its releases without
// notice: it overrides the private virtual Server::process_and_close_socket, calls the
// protected Server::process_request(Stream&, bool, bool&, callback), and reads the protected
// members svr_sock_, keep_alive_max_count_, keep_alive_timeout_sec_ and the read/write
// timeouts; it also relies on the task queue (its own, through new_task_queue) running
// process_and_close_socket once per accepted connection, on process_request calling its
// callback once the headers are read and before any of the body is, on the post-routing
// handler running on the connection's thread just before every answer (errors and
// refusals included) with the Connection or Keep-Alive header already set, and on listen()
// again on the bound socket only widening its backlog. All of that was checked against
// 0.11 only.
static_assert(std::string_view(CPPHTTPLIB_VERSION).starts_with("0.11."),
              "BufferedServer was written against cpp-httplib 0.11's internals; check "
              "process_and_close_socket, process_request and the members it reads against "
              "this version, then widen this check.");

class BufferedServer : public httplib::Server {
 public:
  BufferedServer();

  // How many connections are served at once; further ones wait for a free thread.
  void set_connection_threads(std::size_t count) { connection_threads_ = count; }

  // After bind_to_port or bind_to_any_port: a listen backlog as long as the system allows
  // (net.core.somaxconn) instead of the library's 5, so that a burst of new connections
  // waits in the kernel rather than having its handshakes dropped (and retried a second
  // later). False when the socket refuses.
  bool widen_listen_backlog();

  // Hides the library's setter of the same name, whose handler this class needs for
  // itself: `handler` runs just before each answer is written, after the server has
  // decided whether the connection stays open (so it sees the final headers). Call this
  // one, through a BufferedServer.
  BufferedServer& set_post_routing_handler(Handler handler);

 private:
  // A task of the connection threads: serves the requests of one connection as long as
  // it may stay open, then closes it.
  bool process_and_close_socket(socket_t sock) override;
  // Before an answer is written: keeps the connection or makes the answer close it.
  void settle_connection(httplib::Response& res);
  // Waits for the first bytes of a connection's next request: false when the keep-alive
  // time passes without any, the server stops, or (`answered_before`) another connection
  // waits for this thread.
  bool next_request_arrives(socket_t sock, bool answered_before) const;
  // Whether an accepted connection waits for a thread. From the connection threads only.
  bool others_waiting() const;

  std::size_t connection_threads_ = 16;
  // The running server's threads; set when listening starts, used from those threads only.
  std::atomic<ConnectionThreads*> threads_{nullptr};
  Handler answer_handler_;
};

}  // namespace vantiro::service
