/*
 * Drives a worker program through pipes on its stdin and stdout, one line at a time. spawn()
 * leaves the process creation to spawn_process() and keeps the pid and the two pipe ends;
 * write_line() then sends a request and read_line() waits for an answer, holding surplus bytes in
 * buffer_ for the next call. The end of the child goes through kill() or terminate(), which reap
 * it, close both pipes and set pid_ to -1.
 */
#include "util/worker_process.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "vantiro/spawn.hpp"

namespace vantiro::service {

Result<WorkerProcess> WorkerProcess::spawn(const std::vector<std::string>& argv) {
  // argv[0] and argv.begin() + 1 below both need at least one element.
  if (argv.empty())
    return make_error("cannot start a worker without a program");
  // The service blocks its stop signals and ignores SIGPIPE; spawn_process starts the
  // child with neither.
  auto spawned = spawn_process({.program = argv[0],
                                .args = std::vector<std::string>(argv.begin() + 1, argv.end()),
                                .search_path = false,
                                .stdin_mode = SpawnRequest::Stdin::kPipe,
                                .stdout_mode = SpawnRequest::Output::kPipe,
                                .stderr_mode = SpawnRequest::Output::kInherit});
  if (!spawned)
    return make_error("cannot start " + argv[0] + ": " + spawned.error());
  return WorkerProcess(spawned->pid, std::move(spawned->stdin_write),
                       std::move(spawned->stdout_read));
}

WorkerProcess::WorkerProcess(WorkerProcess&& other) noexcept
    : pid_(other.pid_),
      in_(std::move(other.in_)),
      out_(std::move(other.out_)),
      buffer_(std::move(other.buffer_)) {
  // Only one object may own the pid, since each destructor kills and reaps the pid it holds.
  other.pid_ = -1;
}

WorkerProcess::~WorkerProcess() {
  in_.reset();
  kill();
}

void WorkerProcess::kill() {
  if (pid_ <= 0)
    return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  retry_eintr([&] { return ::waitpid(pid_, &status, 0); });
  // Once reaped, the number may be given to another process, so it must not be signalled again.
  pid_ = -1;
  in_.reset();
  out_.reset();
}

// The result is the raw wait status, to be read with WIFEXITED and its kin: an exit code of 3
// arrives as 768 on Linux. It is -1 when there is no child left to stop.
int WorkerProcess::terminate(std::chrono::milliseconds grace) {
  if (pid_ <= 0)
    return -1;
  ::kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + grace;
  int status = 0;
  // Polling replaces a blocking wait because waitpid has no timeout of its own.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      retry_eintr([&] { return ::waitpid(pid_, &status, 0); });
      break;
    }
    ::usleep(10'000);
  }
  pid_ = -1;
  in_.reset();
  out_.reset();
  return status;
}

Status WorkerProcess::write_line(std::string_view line) {
  if (!in_.valid())
    return make_error("the worker has ended");
  // Text and line feed go out from one buffer, so a short line normally needs a single write.
  std::string text(line);
  text.push_back('\n');
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    // MSG_NOSIGNAL is for sockets; a closed pipe raises SIGPIPE, which the service ignores.
    ssize_t n = retry_eintr([&] { return ::write(in_.get(), data, left); });
    if (n <= 0)
      return make_error("the worker has ended");
    data += n;
    left -= static_cast<size_t>(n);
  }
  return {};
}

Result<std::string> WorkerProcess::read_line(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    size_t lf = buffer_.find('\n');
    // A line already buffered is answered even when the timeout is zero or the pipe is closed.
    if (lf != std::string::npos) {
      std::string line = buffer_.substr(0, lf);
      buffer_.erase(0, lf + 1);
      return line;
    }
    if (!out_.valid())
      return make_error("the worker has ended");
    // Rounded up, so that a wait never ends before its deadline.
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The remaining time is worked out anew on each pass, so output that trickles in without a
    // line feed cannot extend the wait.
    if (left.count() <= 0)
      return make_error("the worker did not answer in time");
    pollfd pfd{out_.get(), POLLIN, 0};
    int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR)
      continue;
    // When poll runs out of time, the next pass finds nothing left and reports the timeout.
    if (ready <= 0)
      continue;
    char chunk[4096];
    ssize_t n = retry_eintr([&] { return ::read(out_.get(), chunk, sizeof chunk); });
    // Zero means the child closed its output; an unfinished last line stays in buffer_ and is not
    // answered.
    if (n <= 0)
      return make_error("the worker has ended");
    buffer_.append(chunk, static_cast<size_t>(n));
    if (buffer_.size() > 65536)
      return make_error("the worker sent nonsense");
  }
}

}  // namespace vantiro::service
