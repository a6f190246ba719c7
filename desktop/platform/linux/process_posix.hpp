#pragma once
// The Linux process facilities of the backend: shell probes, detached programs and the
// companion recorder with its output as line events.
#include <string>

#include "platform/process.hpp"

namespace vantiro::desktop {

class PosixShellRunner final : public ShellRunner {
 public:
  ShellOutcome run(const std::string& command) override;
};

class PosixProgramStarter final : public ProgramStarter {
 public:
  Status start(const std::string& program, const std::vector<std::string>& args) override;
};

// Launches the program at `path` (no PATH search) with no arguments.
class PosixChildLauncher final : public ChildLauncher {
 public:
  explicit PosixChildLauncher(std::string path) : path_(std::move(path)) {}
  Result<std::unique_ptr<ChildProcess>> launch() override;

 private:
  std::string path_;
};

}  // namespace vantiro::desktop
