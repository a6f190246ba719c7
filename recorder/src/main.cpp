// vantiro-recorder: records the first display with the pointer, the system's sound and the
// microphone into an MP4 file, driven by "start <path>" and "stop" lines on standard input.
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "command_loop.hpp"
#include "fd_io.hpp"
#include "linux_platform.hpp"
#include "recorder.hpp"

int main() {
  // A caller that went away must not end a recording before its file is finished.
  ::signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stderr, nullptr, _IONBF, 0);

  using namespace vantiro::recorder;
  const auto platform = linux_platform::make_platform();
  const auto recorder = Recorder::create(*platform);
  FdLineInput input(STDIN_FILENO);
  FdReplyOutput output(STDOUT_FILENO);
  return run_command_loop(input, output, *recorder);
}
