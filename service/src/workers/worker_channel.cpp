/*
 * Reads requests as lines from stdin and sends answers to the pipe that was stdout when open()
 * ran. Call open() before anything prints, or the text lands among the answers.
 */
#include "workers/worker_channel.hpp"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>

namespace vantiro::service::workers {

std::optional<WorkerChannel> WorkerChannel::open() {
  // A worker never outlives the service that started it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The copy comes first: after dup2, descriptor 1 no longer leads to the service.
  UniqueFd answers(::dup(STDOUT_FILENO));
  if (!answers.valid() || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
    return std::nullopt;
  return WorkerChannel(std::move(answers));
}

std::optional<std::string> WorkerChannel::next_request() {
  std::string line;
  // A last line without a line feed is still returned.
  if (!std::getline(std::cin, line))
    return std::nullopt;
  return line;
}

void WorkerChannel::answer(std::string_view line) const {
  std::string text(line);
  text += '\n';
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = retry_eintr([&] { return ::write(answers_.get(), data, left); });
    if (n <= 0)
      std::exit(1);
    data += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace vantiro::service::workers
