#include "command_loop.hpp"

#include <algorithm>

namespace vantiro::recorder {

namespace protocol = recorder_protocol;

int run_command_loop(LineInput& input, ReplyOutput& output, RecordingSession& recorder) {
  bool recording = false;
  std::string recorded_path;
  while (auto read = input.read_line()) {
    if (!*read) {
      output.write_reply(protocol::error_reply(read->error()));
      continue;
    }
    const CommandLine command = split_command_line(read->value());
    if (command.word == protocol::kStart && command.argument) {
      // One recorder serves one recording; the running one goes on.
      if (recording) {
        output.write_reply(protocol::error_reply(protocol::kAlreadyRecording));
        continue;
      }
      std::string path(*command.argument);
      if (auto started = recorder.start(path); !started) {
        output.write_reply(protocol::error_reply(started.error()));
        return 0;
      }
      recording = true;
      recorded_path = std::move(path);
      output.write_reply(protocol::ok_reply());
    } else if (command.word == protocol::kStop) {
      const std::int64_t size = std::max<std::int64_t>(recorder.stop(), 0);
      output.write_reply(protocol::done_reply(size, recorded_path));
      return 0;
    } else if (command.word == protocol::kLevels) {
      // Answered at any time; before a recording every value is "none".
      const RecordingLevels levels = recording ? recorder.levels() : RecordingLevels{};
      output.write_reply(protocol::format_levels_reply(levels.system, levels.microphone));
    } else {
      output.write_reply(protocol::error_reply(protocol::kUnknownCommand));
    }
  }
  // The caller went away: keep what was recorded playable.
  if (recording)
    (void)recorder.stop();
  return 0;
}

}  // namespace vantiro::recorder
