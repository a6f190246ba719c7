#include "command_loop.hpp"

#include <algorithm>

namespace vantiro::recorder {

namespace {

// A reply is one line: a line break inside an error text would split it.
std::string one_line(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return text;
}

}  // namespace

CommandLine split_command_line(std::string_view line) {
  CommandLine command;
  const auto word_start = line.find_first_not_of(' ');
  if (word_start == std::string_view::npos)
    return command;
  line.remove_prefix(word_start);
  const auto word_end = line.find(' ');
  command.word = line.substr(0, word_end);
  if (word_end != std::string_view::npos && word_end + 1 < line.size())
    command.argument = line.substr(word_end + 1);
  return command;
}

int run_command_loop(LineInput& input, ReplyOutput& output, RecordingControl& recorder) {
  bool recording = false;
  std::string recorded_path;
  while (auto line = input.read_line()) {
    const CommandLine command = split_command_line(*line);
    if (command.word == "start" && command.argument) {
      // One recorder serves one recording; the running one goes on.
      if (recording) {
        output.write_reply("ERR recording already in progress");
        continue;
      }
      std::string path(*command.argument);
      if (auto started = recorder.start(path); !started) {
        output.write_reply("ERR " + one_line(started.error()));
        return 0;
      }
      recording = true;
      recorded_path = std::move(path);
      output.write_reply("OK");
    } else if (command.word == "stop") {
      const std::int64_t size = std::max<std::int64_t>(recorder.stop(), 0);
      output.write_reply("DONE " + std::to_string(size) + " " + recorded_path);
      return 0;
    } else if (command.word == "levels") {
      // Answered at any time; before a recording every value is "none".
      const RecordingLevels levels = recording ? recorder.levels() : RecordingLevels{};
      output.write_reply(format_levels_reply(levels.system, levels.microphone));
    } else {
      output.write_reply("ERR unknown command");
    }
  }
  // The caller went away: keep what was recorded playable.
  if (recording)
    (void)recorder.stop();
  return 0;
}

}  // namespace vantiro::recorder
