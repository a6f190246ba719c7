#pragma once
// The recorder's side of the line protocol on standard input and output (the lines
// themselves are in vantiro/recorder_protocol.hpp, shared with the desktop).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "level_meter.hpp"
#include "vantiro/recorder_protocol.hpp"
#include "vantiro/result.hpp"

namespace vantiro::recorder {

using RecordingLevels = recorder_protocol::Levels;

// The one recording a recorder process makes, as the command loop drives it.
class RecordingSession {
 public:
  virtual ~RecordingSession() = default;
  virtual Status start(const std::string& path) = 0;
  virtual std::int64_t stop() = 0;
  // While recording: each track's level and silence so far.
  virtual RecordingLevels levels() { return {}; }
};

// Lines without their LF (and a CR right before it); std::nullopt at the end of input. A
// line that cannot be a command (too long to keep) is an error, answered with its text.
class LineInput {
 public:
  virtual ~LineInput() = default;
  virtual std::optional<Result<std::string>> read_line() = 0;
};

// Writes one reply line (LF added) and flushes it at once.
class ReplyOutput {
 public:
  virtual ~ReplyOutput() = default;
  virtual void write_reply(std::string_view line) = 0;
};

using recorder_protocol::CommandLine;
using recorder_protocol::split_command_line;

// Reads and answers commands until "stop", a failed start or the end of input, and
// returns the process's exit status (always 0). At the end of input during a recording the
// file is finished without a reply.
int run_command_loop(LineInput& input, ReplyOutput& output, RecordingSession& recorder);

}  // namespace vantiro::recorder
