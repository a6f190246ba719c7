#pragma once
// The line protocol on standard input and output: "start <path>", "stop", "levels", one
// reply line per command ("OK", "ERR <text>", "DONE <size> <path>", "LEVELS ...").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "level_meter.hpp"
#include "vantiro/result.hpp"

namespace vantiro::recorder {

struct RecordingLevels {
  TrackLevel system;
  TrackLevel microphone;
};

// What the command loop drives.
class RecordingControl {
 public:
  virtual ~RecordingControl() = default;
  virtual Status start(const std::string& path) = 0;
  virtual std::int64_t stop() = 0;
  // While recording: each track's level and silence so far.
  virtual RecordingLevels levels() { return {}; }
};

// Lines without their LF (and a CR right before it); std::nullopt at the end of input.
class LineInput {
 public:
  virtual ~LineInput() = default;
  virtual std::optional<std::string> read_line() = 0;
};

// Writes one reply line (LF added) and flushes it at once.
class ReplyOutput {
 public:
  virtual ~ReplyOutput() = default;
  virtual void write_reply(std::string_view line) = 0;
};

struct CommandLine {
  std::string_view word;
  std::optional<std::string_view> argument;  // absent when empty
};

// Splits at U+0020 only: leading spaces skipped, the word runs to the next space, the
// argument is everything after that one space, further spaces kept.
CommandLine split_command_line(std::string_view line);

// Reads and answers commands until "stop", a failed start or the end of input, and
// returns the process's exit status (always 0). At the end of input during a recording the
// file is finished without a reply.
int run_command_loop(LineInput& input, ReplyOutput& output, RecordingControl& recorder);

}  // namespace vantiro::recorder
