#pragma once
// A display and a sound server of a test's own, for tests that break, suspend or reshape
// them without touching the shared ones of scripts/test-env.sh.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "test_support.hpp"

namespace vantiro::recorder::testing {

// Starts `command` in the background (its output discarded) and returns its process id.
inline pid_t start_background(const std::string& command) {
  const CommandResult started = run_command(command + " >/dev/null 2>&1 & echo $!");
  return started.output.empty() ? -1 : static_cast<pid_t>(std::stoi(started.output));
}

inline void end_process(pid_t& pid, int signal_number) {
  if (pid <= 0)
    return;
  ::kill(pid, signal_number);
  // Not our child (the shell started it): wait until it is gone.
  for (int i = 0; i < 500 && ::kill(pid, 0) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  pid = -1;
}

// An Xvfb of its own, on the first free display number.
class PrivateDisplay {
 public:
  PrivateDisplay(const TempDir& dir, const std::string& size) {
    const std::string number_file = dir.file("display-number");
    pid_ = start_background("Xvfb -displayfd 9 -screen 0 " + size + " -nolisten tcp -noreset 9>" +
                            shell_quoted(number_file));
    for (int i = 0; i < 200 && name_.empty(); ++i) {
      std::ifstream in(number_file);
      std::string number;
      if (std::getline(in, number) && !number.empty())
        name_ = ":" + number;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  ~PrivateDisplay() { end_process(pid_, SIGTERM); }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // ":N", empty when the server did not start.
  const std::string& name() const { return name_; }
  // The X server goes away at once, as at a logout or a crash.
  void kill_server() { end_process(pid_, SIGKILL); }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// A PulseAudio of its own: `config` (pa script lines) after its native socket.
class PrivateSoundServer {
 public:
  PrivateSoundServer(const TempDir& dir, const std::string& config)
      : socket_(dir.file("pulse-native")) {
    const std::string runtime = dir.file("pulse-runtime");
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::string script = dir.file("pulse.pa");
    std::ofstream(script) << "load-module module-native-protocol-unix socket=" << socket_
                          << " auth-anonymous=1\n"
                          << config;
    // Off the session bus, where the shared server holds the name a second one wants.
    pid_ = start_background("env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY XDG_RUNTIME_DIR=" +
                            shell_quoted(runtime) + " pulseaudio -n -F " + shell_quoted(script) +
                            " --exit-idle-time=-1 --disallow-exit --daemonize=no");
    for (int i = 0; i < 200 && !ready_; ++i) {
      ready_ = pactl("info").status == 0;
      if (!ready_)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  ~PrivateSoundServer() { end_process(pid_, SIGTERM); }
  PrivateSoundServer(const PrivateSoundServer&) = delete;
  PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

  bool ready() const { return ready_; }
  // For PULSE_SERVER.
  std::string address() const { return "unix:" + socket_; }
  CommandResult pactl(const std::string& arguments) const {
    return run_command("pactl --server=" + shell_quoted(address()) + " " + arguments);
  }

 private:
  std::string socket_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// A socket that takes connections and never answers: a sound server that hangs.
class SilentServer {
 public:
  explicit SilentServer(const std::string& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 8) != 0) {
      if (fd_ >= 0)
        ::close(fd_);
      fd_ = -1;
    }
  }
  ~SilentServer() {
    if (fd_ >= 0)
      ::close(fd_);
    ::unlink(path_.c_str());
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  bool listening() const { return fd_ >= 0; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace vantiro::recorder::testing
