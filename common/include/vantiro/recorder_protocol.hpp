#pragma once
// The lines between vantiro-desktop and the vantiro-recorder it starts, written once for
// both. The desktop writes one command per line on the recorder's standard input; the
// recorder answers every command with exactly one line on its standard output:
//   "start <path>"  ->  "OK" once the recording runs, or "ERR <text>" (the recorder ends)
//   "levels"        ->  "LEVELS system=<dBFS|none> microphone=<dBFS|none>
//                        silent_system=<s|none> silent_microphone=<s|none>" (one line)
//   "stop"          ->  "DONE <bytes> <path>" once the file is finished (the recorder ends)
//   anything else   ->  "ERR unknown command"
//   a line longer than kMaxCommandLineBytes  ->  "ERR line too long" (the next line is read)
// Lines end with LF (a CR before it is dropped); a reply never holds a line break, so error
// texts are put on one line. The end of input during a recording finishes the file
// without a reply.
//
// Outside the command loop the recorder takes one option and answers one line:
//   --choose-screen  ->  "OK" or "ERR <text>" (exit status 0 on "OK")
//   --screen-status  ->  "not-needed", "chosen" or "not-chosen"
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace vantiro::recorder_protocol {

// The desktop waits this long for the answer to "start"; everything the recorder does
// before it answers (opening the screen, the sound server, the portal) must fit inside.
inline constexpr std::chrono::seconds kStartReplyWithin{15};

inline constexpr std::string_view kStart = "start";
inline constexpr std::string_view kStop = "stop";
inline constexpr std::string_view kLevels = "levels";

inline constexpr std::string_view kOk = "OK";
inline constexpr std::string_view kErr = "ERR";
inline constexpr std::string_view kDone = "DONE";
inline constexpr std::string_view kLevelsReply = "LEVELS";

// The longest command is "start <path>", and no path on Linux is longer than PATH_MAX
// (4096 bytes with its terminating NUL): a longer line is no command, and the recorder
// neither keeps nor searches more of one than this.
inline constexpr std::size_t kMaxPathBytes = 4096;
inline constexpr std::size_t kMaxCommandLineBytes = kStart.size() + 1 + kMaxPathBytes;

inline constexpr std::string_view kUnknownCommand = "unknown command";
inline constexpr std::string_view kLineTooLong = "line too long";
inline constexpr std::string_view kAlreadyRecording = "recording already in progress";

// The options of the screen-choice step (Wayland) and the answers of --screen-status.
inline constexpr std::string_view kChooseScreenOption = "--choose-screen";
inline constexpr std::string_view kScreenStatusOption = "--screen-status";
inline constexpr std::string_view kScreenNotNeeded = "not-needed";
inline constexpr std::string_view kScreenChosen = "chosen";
inline constexpr std::string_view kScreenNotChosen = "not-chosen";

// A line break inside a text would split its line in two: each one becomes a space.
inline std::string one_line(std::string_view text) {
  std::string line(text);
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return line;
}

// Commands, without their LF.
inline std::string start_command(std::string_view path) {
  return std::string(kStart) + " " + std::string(path);
}

// Replies, without their LF.
inline std::string ok_reply() {
  return std::string(kOk);
}
inline std::string error_reply(std::string_view text) {
  return std::string(kErr) + " " + one_line(text);
}
inline std::string done_reply(std::int64_t bytes, std::string_view path) {
  return std::string(kDone) + " " + std::to_string(bytes) + " " + one_line(path);
}

// Whether a reply to "start" (or to --choose-screen) says it worked: the word "OK" alone or
// followed by a space and more text. "OKAY" or "OK," is another word, not a success.
inline bool is_ok_reply(std::string_view reply) {
  return reply == kOk || (reply.starts_with(kOk) && reply.substr(kOk.size()).starts_with(' '));
}

struct CommandLine {
  std::string_view word;
  std::optional<std::string_view> argument;  // absent when empty
};

// Splits at U+0020 only: leading spaces skipped, the word runs to the next space, the
// argument is everything after that one space, further spaces kept.
inline CommandLine split_command_line(std::string_view line) {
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

// A track counts as silent while its blocks stay below this level (a missing device's
// zeros and a quiet room alike): the "levels" reply's seconds_silent count from the
// track's last block at or above it. The desktop's meters start their scale here.
inline constexpr double kSilenceDbfs = -60.0;

// One audio track in the "levels" reply.
struct TrackLevel {
  std::optional<double> dbfs;                  // absent before the track had data
  std::optional<std::int64_t> seconds_silent;  // absent when no recording runs

  bool operator==(const TrackLevel&) const = default;
};

struct Levels {
  TrackLevel system;
  TrackLevel microphone;

  bool operator==(const Levels&) const = default;
};

// "LEVELS system=-23.5 microphone=none silent_system=0 silent_microphone=12": levels with
// one decimal, whole seconds, "none" for what is absent.
inline std::string format_levels_reply(const TrackLevel& system, const TrackLevel& microphone) {
  const auto level = [](const std::optional<double>& dbfs) -> std::string {
    if (!dbfs)
      return "none";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *dbfs);
    return text;
  };
  const auto seconds = [](const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : std::string("none");
  };
  return std::string(kLevelsReply) + " system=" + level(system.dbfs) +
         " microphone=" + level(microphone.dbfs) +
         " silent_system=" + seconds(system.seconds_silent) +
         " silent_microphone=" + seconds(microphone.seconds_silent);
}

// Reads a "levels" reply: the four fields in that order, each a finite number (seconds
// whole and not negative) or "none", single spaces between. Anything else is nullopt.
inline std::optional<Levels> parse_levels_reply(std::string_view line) {
  const std::string word = std::string(kLevelsReply) + " ";
  if (!line.starts_with(word))
    return std::nullopt;
  std::string_view rest = line.substr(word.size());
  constexpr std::array<std::string_view, 4> kKeys = {"system", "microphone", "silent_system",
                                                     "silent_microphone"};
  std::array<std::optional<double>, 2> levels;
  std::array<std::optional<std::int64_t>, 2> seconds;
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const auto end = rest.find(' ');
    const std::string_view part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const auto equals = part.find('=');
    if (equals == std::string_view::npos || part.substr(0, equals) != kKeys[i])
      return std::nullopt;
    const std::string_view value = part.substr(equals + 1);
    if (value == "none")
      continue;
    const char* first = value.data();
    const char* last = value.data() + value.size();
    if (i < 2) {
      double dbfs = 0;
      const auto [stop, error] = std::from_chars(first, last, dbfs);
      if (error != std::errc() || stop != last || !std::isfinite(dbfs))
        return std::nullopt;
      levels[i] = dbfs;
    } else {
      std::int64_t whole = 0;
      const auto [stop, error] = std::from_chars(first, last, whole);
      if (error != std::errc() || stop != last || whole < 0)
        return std::nullopt;
      seconds[i - 2] = whole;
    }
  }
  if (!rest.empty())
    return std::nullopt;
  return Levels{TrackLevel{levels[0], seconds[0]}, TrackLevel{levels[1], seconds[1]}};
}

}  // namespace vantiro::recorder_protocol
