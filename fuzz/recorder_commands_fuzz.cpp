// The recorder's standard input: the real line reader on a file holding the input, the
// command loop over a stand-in recording, and the shared protocol's line functions. The
// stand-in's start fails for a path holding "fail" (with a two-line reason) and its stop
// reports a negative size for a path holding "neg". Whatever the lines, every line read
// gets exactly one reply of the protocol's forms, on one line, and a recording that was
// started is finished exactly once.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_loop.hpp"
#include "fd_io.hpp"
#include "support/fuzz_check.hpp"
#include "support/memory_file.hpp"
#include "vantiro/recorder_protocol.hpp"

namespace {

namespace protocol = vantiro::recorder_protocol;
using vantiro::Status;
using vantiro::fuzz::check;
using vantiro::recorder::LineInput;
using vantiro::recorder::RecordingLevels;

class CountedInput final : public LineInput {
 public:
  explicit CountedInput(LineInput& inner) : inner_(inner) {}
  std::optional<vantiro::Result<std::string>> read_line() override {
    auto line = inner_.read_line();
    if (line) {
      too_long.push_back(!*line);
      lines.push_back(*line ? line->value() : std::string());
    }
    return line;
  }
  std::vector<std::string> lines;
  // Lines the reader refused as longer than any command (their text is not kept).
  std::vector<bool> too_long;

 private:
  LineInput& inner_;
};

class CapturedReplies final : public vantiro::recorder::ReplyOutput {
 public:
  void write_reply(std::string_view line) override { replies.emplace_back(line); }
  std::vector<std::string> replies;
};

class StandInRecording final : public vantiro::recorder::RecordingSession {
 public:
  Status start(const std::string& path) override {
    ++starts;
    if (path.find("fail") != std::string::npos)
      return vantiro::make_error("cannot open " + path + "\nsecond line");
    path_ = path;
    return {};
  }
  std::int64_t stop() override {
    ++stops;
    return path_.find("neg") != std::string::npos ? -5 : static_cast<std::int64_t>(path_.size());
  }
  // Levels as the recorder measures them: one decimal between the floor and full scale.
  RecordingLevels levels() override { return expected_levels(); }
  RecordingLevels expected_levels() const {
    const double system = -static_cast<double>(path_.size() % 1201) / 10.0;
    const bool quiet = path_.find("quiet") != std::string::npos;
    return {protocol::TrackLevel{system, static_cast<std::int64_t>(path_.size())},
            protocol::TrackLevel{quiet ? std::nullopt : std::optional<double>(-120.0), 0}};
  }
  int starts = 0;
  int stops = 0;

 private:
  std::string path_;
};

void check_line_functions(std::string_view line) {
  const auto command = protocol::split_command_line(line);
  check(command.word.find(' ') == std::string_view::npos, "a command word holds no space");
  check(!command.argument || !command.argument->empty(), "an argument is absent or not empty");
  if (!command.word.empty()) {
    const std::size_t word_at = line.find_first_not_of(' ');
    check(line.substr(word_at, command.word.size()) == command.word, "the word is the line's");
    if (command.argument)
      check(line.ends_with(*command.argument) &&
                line.size() == word_at + command.word.size() + 1 + command.argument->size(),
            "the argument is the rest after one space");
  }
  const auto error = protocol::error_reply(line);
  check(error.find_first_of("\r\n") == std::string::npos, "an error reply is one line");
  if (const auto levels = protocol::parse_levels_reply(line)) {
    const std::string written = protocol::format_levels_reply(levels->system, levels->microphone);
    const auto again = protocol::parse_levels_reply(written);
    check(again.has_value(), "a levels reply read back writes as a readable one");
    check(protocol::format_levels_reply(again->system, again->microphone) == written,
          "a levels reply written twice is written the same");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vantiro::fuzz::MemoryFile file(data, size);
  if (!file.valid())
    return 0;
  vantiro::recorder::FdLineInput fd_input(file.rewound_fd());
  CountedInput input(fd_input);
  CapturedReplies output;
  StandInRecording recording;
  check(vantiro::recorder::run_command_loop(input, output, recording) == 0,
        "the loop always ends with status 0");

  check(output.replies.size() == input.lines.size(), "every line read gets exactly one reply");
  bool recording_runs = false;
  std::string recorded_path;
  for (std::size_t i = 0; i < input.lines.size() && i < output.replies.size(); ++i) {
    const std::string& line = input.lines[i];
    const std::string& reply = output.replies[i];
    check_line_functions(line);
    check(reply.find_first_of("\r\n") == std::string::npos, "a reply is one line");
    if (input.too_long[i]) {
      check(reply == protocol::error_reply(protocol::kLineTooLong),
            "a line longer than any command is answered as too long");
      continue;
    }
    const auto command = protocol::split_command_line(line);
    if (command.word == protocol::kStart && command.argument) {
      if (recording_runs) {
        check(reply == protocol::error_reply(protocol::kAlreadyRecording),
              "a second start is refused");
      } else if (reply == protocol::ok_reply()) {
        recording_runs = true;
        recorded_path = *command.argument;
      } else {
        check(reply.starts_with("ERR cannot open "), "a failed start answers ERR and the reason");
        check(i + 1 == input.lines.size(), "a failed start ends the loop");
      }
    } else if (command.word == protocol::kStop) {
      const bool negative = recorded_path.find("neg") != std::string::npos;
      const auto bytes = static_cast<std::int64_t>(negative ? 0 : recorded_path.size());
      check(reply == protocol::done_reply(bytes, recorded_path),
            "stop answers DONE, a size that is not negative and the path");
      check(i + 1 == input.lines.size(), "stop ends the loop");
    } else if (command.word == protocol::kLevels) {
      const auto levels = protocol::parse_levels_reply(reply);
      check(levels.has_value(), "a levels reply reads back");
      check(*levels == (recording_runs ? recording.expected_levels() : RecordingLevels{}),
            "a levels reply carries the recording's levels, or none before it");
    } else {
      // An unknown command, or a line no command can be (too long): refused either way.
      check(reply.starts_with(std::string(protocol::kErr) + " "), "anything else is refused");
    }
  }
  check(recording.starts <= 1, "one recorder process tries one recording");
  check(recording.stops <= 1, "the recording is finished at most once");
  check(!recording_runs || recording.stops == 1, "a started recording is finished");
  return 0;
}
