#pragma once
// A worker program driven by lines on its stdin and stdout (the render, speech and
// screen-text workers).
// One owner thread at a time; not shared between threads without a lock.
#include <sys/types.h>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "vantiro/result.hpp"
#include "vantiro/unique_fd.hpp"

namespace vantiro::service {

class WorkerProcess {
 public:
  // Starts argv[0] (a path) with the service's environment; stderr is shared.
  static Result<WorkerProcess> spawn(const std::vector<std::string>& argv);

  WorkerProcess(WorkerProcess&& other) noexcept;
  WorkerProcess& operator=(WorkerProcess&&) = delete;
  WorkerProcess(const WorkerProcess&) = delete;
  // Closes stdin, then kills and reaps the child if it has not ended.
  ~WorkerProcess();

  Status write_line(std::string_view line);
  // The next line without its LF; an error when the child closed its output (it crashed or
  // ended) or nothing came within `timeout`.
  Result<std::string> read_line(std::chrono::milliseconds timeout);
  // Ends the child at once (SIGKILL) and reaps it.
  void kill();
  // Asks the child to stop (SIGTERM), waits up to `grace` for it, then kills it. Answers
  // the wait status of waitpid().
  int terminate(std::chrono::milliseconds grace);
  bool running() const { return pid_ > 0; }

 private:
  WorkerProcess(pid_t pid, UniqueFd in, UniqueFd out)
      : pid_(pid), in_(std::move(in)), out_(std::move(out)) {}
  pid_t pid_ = -1;
  UniqueFd in_;
  UniqueFd out_;
  std::string buffer_;
};

}  // namespace vantiro::service
