/*
 * Runs a child program with its stdin and stdout on pipes and trades text lines with it. spawn()
 * makes the pipes and passes the parent's ends to a ChildProcess; write_line() feeds the child,
 * while read_line() gathers its output in buffer_ until a line feed arrives. kill() and
 * terminate() reap the child and set pid_ to -1, after which either call returns at once without
 * signalling.
 */
#include "util/subprocess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

extern char** environ;

namespace vantiro::service {

Result<ChildProcess> ChildProcess::spawn(const std::vector<std::string>& argv) {
  int to_child[2];
  int from_child[2];
  // O_CLOEXEC keeps the pipe ends out of other programs the process starts; a stray copy of a
  // write end would hold back the end of file that the reader waits for.
  if (::pipe2(to_child, O_CLOEXEC) != 0)
    return make_error(errno_text(errno));
  UniqueFd child_in(to_child[0]), parent_out(to_child[1]);
  if (::pipe2(from_child, O_CLOEXEC) != 0)
    return make_error(errno_text(errno));
  UniqueFd parent_in(from_child[0]), child_out(from_child[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 leaves close-on-exec off on the copy, so the pipes reach the new program only as its
  // descriptors 0 and 1.
  posix_spawn_file_actions_adddup2(&actions, child_in.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, child_out.get(), STDOUT_FILENO);
  std::vector<char*> args;
  // The pointers borrow argv's strings, which outlive the posix_spawn call.
  for (const auto& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // The service blocks its stop signals and ignores SIGPIPE; a child starts with neither.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // posix_spawn returns the error number instead of setting errno, hence errno_text(rc) below. It
  // takes args[0] as a path and does not search PATH.
  int rc = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return make_error("cannot start " + argv[0] + ": " + errno_text(rc));
  return ChildProcess(pid, std::move(parent_out), std::move(parent_in));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_),
      in_(std::move(other.in_)),
      out_(std::move(other.out_)),
      buffer_(std::move(other.buffer_)) {
  // Without this the moved-from object's destructor would kill the child that now belongs here.
  other.pid_ = -1;
}

ChildProcess::~ChildProcess() {
  in_.reset();
  kill();
}

void ChildProcess::kill() {
  if (pid_ <= 0)
    return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  // Waiting after SIGKILL collects the exit status, so that no zombie stays behind.
  retry_eintr([&] { return ::waitpid(pid_, &status, 0); });
  pid_ = -1;
  in_.reset();
  out_.reset();
}

int ChildProcess::terminate(std::chrono::milliseconds grace) {
  if (pid_ <= 0)
    return -1;
  ::kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + grace;
  int status = 0;
  // With WNOHANG, waitpid answers 0 while the child still runs, so this checks about every 10 ms:
  // a grace of 50 ms gives roughly five checks before SIGKILL.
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

Status ChildProcess::write_line(std::string_view line) {
  if (!in_.valid())
    return make_error("the worker has ended");
  std::string text(line);
  text.push_back('\n');
  const char* data = text.data();
  size_t left = text.size();
  // A write may take fewer bytes than asked; the loop continues where the last one stopped.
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

Result<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // The buffer is searched before the pipe is touched. After a read of "a\nb\nc", two calls
    // answer "a" and "b" without polling, and "c" waits for its line feed.
    size_t lf = buffer_.find('\n');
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
    if (left.count() <= 0)
      return make_error("the worker did not answer in time");
    pollfd pfd{out_.get(), POLLIN, 0};
    int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      continue;
    char chunk[4096];
    ssize_t n = retry_eintr([&] { return ::read(out_.get(), chunk, sizeof chunk); });
    if (n <= 0)
      return make_error("the worker has ended");
    buffer_.append(chunk, static_cast<size_t>(n));
    // The limit covers all unread bytes, not a single line, and bounds memory when a child never
    // sends a line feed.
    if (buffer_.size() > 65536)
      return make_error("the worker sent nonsense");
  }
}

}  // namespace vantiro::service
