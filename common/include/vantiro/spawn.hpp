#pragma once
// posix_spawn with pipes: the one place where the programs start other processes.
#include <sys/types.h>

#include <string>
#include <vector>

#include "vantiro/result.hpp"
#include "vantiro/unique_fd.hpp"

namespace vantiro {

struct SpawnRequest {
  std::string program;  // a path, or a name looked up through PATH when search_path is set
  std::vector<std::string> args;  // without argv[0]
  bool search_path = false;
  enum class Stdin { kInherit, kNull, kPipe } stdin_mode = Stdin::kInherit;
  // Standard output and error each go to a pipe or are inherited.
  enum class Output { kInherit, kPipe };
  Output stdout_mode = Output::kInherit;
  Output stderr_mode = Output::kInherit;
};

struct SpawnedProcess {
  pid_t pid = -1;
  UniqueFd stdin_write;  // when stdin_mode is kPipe
  UniqueFd stdout_read;  // when stdout_mode is kPipe
  UniqueFd stderr_read;  // when stderr_mode is kPipe
};

// Starts the program with this process's environment and working folder, with every
// signal at its default action and an empty signal mask, whatever this process ignores
// (SIGPIPE) or blocks (the service's stop signals, a worker thread's mask). Only the
// standard descriptors reach the program. The error text is errno's, e.g. "No such file
// or directory (os error 2)".
Result<SpawnedProcess> spawn_process(const SpawnRequest& request);

// Reaps `pid` on a detached thread, for processes nobody waits for.
void reap_in_background(pid_t pid);

}  // namespace vantiro
