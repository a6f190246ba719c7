/*
 * Runs programs through spawn_process in two ways. One hands a command to sh, collects its
 * standard output until both pipes are finished, then waits for the shell and turns its status
 * into a yes or no. The other starts a program by name, passes its pid on for reaping and returns
 * at once.
 */
#include <poll.h>
#include <sys/wait.h>

#include "platform/linux/process_posix.hpp"
#include "vantiro/spawn.hpp"

namespace vantiro::desktop {

CommandOutcome PosixCommandRunner::run(const std::string& command) {
  CommandOutcome outcome;
  auto spawned = spawn_process({.program = "sh",
                                .args = {"-c", command},
                                .search_path = true,
                                .stdin_mode = SpawnRequest::Stdin::kNull,
                                .stdout_mode = SpawnRequest::Output::kPipe,
                                .stderr_mode = SpawnRequest::Output::kPipe});
  if (!spawned)
    return outcome;
  outcome.started = true;
  SpawnedProcess& process = *spawned;

  // Drain both pipes together so that neither can fill up and stall the shell.
  pollfd fds[2] = {{process.stdout_read.get(), POLLIN, 0}, {process.stderr_read.get(), POLLIN, 0}};
  int open_streams = 2;
  char buffer[4096];
  while (open_streams > 0) {
    if (retry_eintr([&] { return ::poll(fds, 2, -1); }) < 0)
      break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      ssize_t n = retry_eintr([&] { return ::read(fds[i].fd, buffer, sizeof buffer); });
      if (n <= 0) {
        // End of stream and a read error both retire the stream. poll skips entries with a
        // negative descriptor, so the loop goes on with the other pipe alone.
        fds[i].fd = -1;
        --open_streams;
      } else if (i == 0) {
        // Index 1 is standard error: its bytes are read to keep the pipe empty, then dropped.
        outcome.output.append(buffer, static_cast<std::size_t>(n));
      }
    }
  }

  int status = 0;
  if (retry_eintr([&] { return ::waitpid(process.pid, &status, 0); }) == process.pid) {
    // Death by a signal counts as failure, as does a non-zero status: an unknown command makes sh
    // exit with 127, giving started true and exited_ok false.
    outcome.exited_ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return outcome;
}

Status PosixProgramStarter::start(const std::string& program,
                                  const std::vector<std::string>& args) {
  auto spawned = spawn_process({.program = program, .args = args, .search_path = true});
  if (!spawned)
    return make_error(spawned.error());
  reap_in_background(spawned->pid);
  return {};
}

}  // namespace vantiro::desktop
