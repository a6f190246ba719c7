// vantiro-recorder: records the first display with the pointer, the system's sound and the
// microphone into an MP4 file, driven by "start <path>" and "stop" lines on standard input.
// On a Wayland desktop the screen is chosen ahead: `--choose-screen` asks the desktop's
// portal once and keeps the choice, `--screen-status` tells whether one is kept.
// The program's start: it wires the recording's rules (src/) to this machine's facilities
// (platform/linux/), which nothing below it knows of.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "command_loop.hpp"
#include "fd_io.hpp"
#include "linux_platform.hpp"
#include "recorder.hpp"
#include "vantiro/program_info.hpp"
#include "vantiro/recorder_protocol.hpp"

namespace {

const vantiro::ProgramHelp kHelp{
    "vantiro-recorder", "[--choose-screen | --screen-status]",
    "Records the screen, the system's sound and the microphone into an MP4 file. Started\n"
    "without arguments by vantiro-desktop, it takes \"start PATH\" and \"stop\" lines on\n"
    "standard input.\n"
    "  --choose-screen  on a Wayland desktop, ask for the screen to record and keep it\n"
    "  --screen-status  tell whether a chosen screen is kept\n"};

// One reply line, like the command loop's; exit status 0 when it is "OK".
int choose_screen_mode() {
  vantiro::recorder::FdReplyOutput output(STDOUT_FILENO);
  const auto chosen = vantiro::recorder::linux_platform::choose_screen();
  namespace protocol = vantiro::recorder_protocol;
  output.write_reply(chosen ? protocol::ok_reply() : protocol::error_reply(chosen.error()));
  return chosen ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A caller that went away must not end a recording before its file is finished.
  ::signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stderr, nullptr, _IONBF, 0);

  if (auto answered = vantiro::answer_version_or_help(argc, argv, kHelp))
    return *answered;
  using namespace vantiro::recorder;
  if (argc == 2 && argv[1] == vantiro::recorder_protocol::kChooseScreenOption)
    return choose_screen_mode();
  if (argc == 2 && argv[1] == vantiro::recorder_protocol::kScreenStatusOption) {
    FdReplyOutput(STDOUT_FILENO).write_reply(linux_platform::screen_status());
    return 0;
  }
  if (argc > 1) {
    FdReplyOutput(STDERR_FILENO)
        .write_reply("usage: vantiro-recorder [--choose-screen | --screen-status]");
    return 2;
  }
  const auto platform = linux_platform::make_platform();
  const auto recorder = Recorder::create(*platform);
  FdLineInput input(STDIN_FILENO);
  FdReplyOutput output(STDOUT_FILENO);
  return run_command_loop(input, output, *recorder);
}
