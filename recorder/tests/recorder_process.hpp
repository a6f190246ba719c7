#pragma once
// vantiro-recorder run as the desktop runs it: no arguments, commands on a pipe to its
// standard input, replies read line by line from its standard output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace vantiro::recorder::testing {

class RecorderProcess {
 public:
  // Starts the program; `unset` names environment variables it does not get, `extra` sets
  // "NAME=value" entries in place of the test's own.
  explicit RecorderProcess(const std::string& program, const std::vector<std::string>& unset = {},
                           const std::vector<std::string>& extra = {}) {
    ::signal(SIGPIPE, SIG_IGN);  // a recorder that ended must not end the test
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      bool keep = true;
      for (const auto& name : unset)
        keep = keep && entry.rfind(name + "=", 0) != 0;
      for (const auto& added : extra)
        keep = keep && entry.rfind(added.substr(0, added.find('=') + 1), 0) != 0;
      if (keep)
        env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (auto& entry : env)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~RecorderProcess() {
    if (pid_ > 0 && !exit_status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    close_input();
    if (stdout_ >= 0)
      ::close(stdout_);
  }
  RecorderProcess(const RecorderProcess&) = delete;
  RecorderProcess& operator=(const RecorderProcess&) = delete;

  bool running() const { return pid_ > 0; }

  bool write(const std::string& bytes) {
    return stdin_ >= 0 &&
           ::write(stdin_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  void close_input() {
    if (stdin_ >= 0)
      ::close(stdin_);
    stdin_ = -1;
  }

  // The next line of standard output without its LF; nothing at the end of output or
  // when none comes within `timeout`.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      if (const auto lf = pending_.find('\n'); lf != std::string::npos) {
        std::string line = pending_.substr(0, lf);
        pending_.erase(0, lf + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0)
        return std::nullopt;
      pollfd fd{stdout_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
        continue;
      char chunk[1024];
      const ssize_t n = ::read(stdout_, chunk, sizeof chunk);
      if (n <= 0)
        return std::nullopt;
      pending_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Everything left on standard output until it closes.
  std::string rest_of_output() {
    std::string rest = std::move(pending_);
    pending_.clear();
    char chunk[1024];
    ssize_t n = 0;
    while ((n = ::read(stdout_, chunk, sizeof chunk)) > 0)
      rest.append(chunk, static_cast<std::size_t>(n));
    return rest;
  }

  // The exit status once the process ended by itself within `timeout`; -1 for a signal.
  std::optional<int> wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exit_status_) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      } else if (std::chrono::steady_clock::now() >= deadline) {
        return std::nullopt;
      } else {
        ::usleep(10000);
      }
    }
    return exit_status_;
  }

  void kill_hard() {
    ::kill(pid_, SIGKILL);
    wait(std::chrono::seconds(5));
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string pending_;
  std::optional<int> exit_status_;
};

}  // namespace vantiro::recorder::testing
