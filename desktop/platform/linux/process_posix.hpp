#pragma once
// The Linux process facilities of the backend: shell probes, detached programs and the
// companion recorder with its output as line events.
#include <sys/types.h>
#include <cstddef>
#include <string>

#include "platform/process.hpp"

namespace vantiro::desktop {

class PosixCommandRunner final : public CommandRunner {
 public:
  CommandOutcome run(const std::string& command) override;
};

class PosixProgramStarter final : public ProgramStarter {
 public:
  Status start(const std::string& program, const std::vector<std::string>& args) override;
};

// Opens a descriptor that becomes readable when the process `pid` ends (a pidfd), or
// answers -1 with errno set when the system gives none.
using ExitHandleOpener = int (*)(pid_t pid);
int open_pidfd(pid_t pid);

// Launches the program at `path` (no PATH search). Its end is watched
// through the descriptor that `open_exit_handle` gives; without one, through its pipes.
class PosixChildLauncher final : public ChildLauncher {
 public:
  explicit PosixChildLauncher(std::string path, ExitHandleOpener open_exit_handle = &open_pidfd)
      : path_(std::move(path)), open_exit_handle_(open_exit_handle) {}
  Result<std::unique_ptr<ChildProcess>> launch_with(const std::vector<std::string>& args) override;

 private:
  std::string path_;
  ExitHandleOpener open_exit_handle_;
};

// Output events of launched programs that are queued and not yet taken, across all of
// them: a program whose handle was dropped adds none.
std::size_t queued_child_events();

}  // namespace vantiro::desktop
