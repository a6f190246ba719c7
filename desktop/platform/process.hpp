#pragma once
// Child processes as the backend sees them. Implementations live in platform/<os>/; tests
// use fakes.
#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "vantiro/result.hpp"

namespace vantiro::desktop {

// Runs `sh -c COMMAND` with empty standard input and waits for it. Meeting detection
// judges probes by this outcome.
struct CommandOutcome {
  bool started = false;    // the shell could be started at all
  bool exited_ok = false;  // it exited normally with status 0
  std::string output;      // everything it wrote to standard output
};

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  virtual CommandOutcome run(const std::string& command) = 0;
};

// Starts a program found through PATH with the given arguments, inheriting standard
// input, output and error, and does not wait for it (it is reaped in the background).
class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;
  virtual Status start(const std::string& program, const std::vector<std::string>& args) = 0;
};

// One event of a child's output stream, in the order they happened.
struct ChildEvent {
  enum class Kind { kStdoutLine, kStderrLine, kLauncherError, kTerminated };
  Kind kind = Kind::kStdoutLine;
  std::string text;  // the line without its line feed (raw bytes), or the error text
};

// A running companion program. Thread-compatible: one owner at a time.
class ChildProcess {
 public:
  // Dropping the handle closes the program's standard input; it does not terminate it.
  virtual ~ChildProcess() = default;

  virtual Status write_stdin(std::string_view bytes) = 0;

  enum class Wait { kEvent, kTimedOut, kEndOfStream, kStopped };
  // Takes the next event, waiting at most until `deadline` or until `stop` is requested
  // (kStopped). kEndOfStream once the program is gone and every event has been taken.
  virtual Wait next_event(std::chrono::steady_clock::time_point deadline, std::stop_token stop,
                          ChildEvent& event) = 0;

  // From now on the program's output is read and discarded.
  virtual void stop_listening() = 0;
  // From now on the program's output is queued again for next_event (after
  // stop_listening; what came in between is gone).
  virtual void start_listening() = 0;

  // Waits until the program has ended, `deadline` passed or `stop` is requested; true when
  // it has ended.
  virtual bool wait_for_exit(std::chrono::steady_clock::time_point deadline,
                             std::stop_token stop) = 0;

  // Terminates the program forcibly (uncatchable); harmless when it already ended.
  virtual void kill() = 0;
};

class ChildLauncher {
 public:
  virtual ~ChildLauncher() = default;
  // Starts the program with no arguments (a recording), standard input on a pipe, output
  // captured.
  Result<std::unique_ptr<ChildProcess>> launch() { return launch_with({}); }
  // The same with these arguments (the recorder's one-shot modes, e.g. "--screen-status").
  virtual Result<std::unique_ptr<ChildProcess>> launch_with(
      const std::vector<std::string>& args) = 0;
};

}  // namespace vantiro::desktop
