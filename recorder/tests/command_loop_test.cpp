// The line protocol: how lines split, which reply each command gets, and when the loop ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "command_loop.hpp"
#include "fd_io.hpp"

namespace vantiro::recorder {
namespace {

// Plays the given lines in order, then reports the end of input with nullopt. Reaching the end
// does not raise next_, so lines_read() counts lines handed out and shows where the loop stopped
// reading.
class ScriptedInput final : public LineInput {
 public:
  explicit ScriptedInput(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  std::optional<Result<std::string>> read_line() override {
    if (next_ == lines_.size())
      return std::nullopt;
    return lines_[next_++];
  }
  std::size_t lines_read() const { return next_; }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

// Keeps the replies in order, each copied into its own string because a string_view does not own
// the text it points to.
class CapturedOutput final : public ReplyOutput {
 public:
  void write_reply(std::string_view line) override { replies.emplace_back(line); }
  std::vector<std::string> replies;
};

// Stands in for the recording: it logs the calls the loop makes and gives back preset results, so
// a test can check both what was answered and what was really asked of the session.
class FakeControl final : public RecordingSession {
 public:
  Status start(const std::string& path) override {
    // Logged before the error is looked at, so a start that fails still shows up in `starts`.
    starts.push_back(path);
    if (start_error)
      return make_error(*start_error);
    return {};
  }
  std::int64_t stop() override {
    ++stops;
    return size;
  }
  RecordingLevels levels() override {
    // One value of each kind for the reply's formatting: -23.54 is rounded to -23.5, a missing
    // level prints as "none", and the silences 0 and 12 print as they are.
    return {TrackLevel{-23.54, 0}, TrackLevel{std::nullopt, 12}};
  }
  std::optional<std::string> start_error;
  std::int64_t size = 0;
  std::vector<std::string> starts;
  int stops = 0;
};

// Leading spaces are skipped, the word runs to the next space, and that single space is dropped.
// The rest is the argument, untouched: two spaces after "start" leave " /tmp/a.mp4" with one. An
// empty rest counts as no argument, so "start " equals "start". A tab does not separate.
TEST(CommandLine, SplitsAtTheFirstSpaceAfterTheWord) {
  struct Case {
    std::string line;
    std::string word;
    std::optional<std::string> argument;
  };
  const std::vector<Case> cases = {
      {"start /tmp/a.mp4", "start", "/tmp/a.mp4"},
      {"start  /tmp/a.mp4", "start", " /tmp/a.mp4"},
      {"start /tmp/my file .mp4 ", "start", "/tmp/my file .mp4 "},
      {"   stop", "stop", std::nullopt},
      {"stop now please", "stop", "now please"},
      {"start ", "start", std::nullopt},
      {"start", "start", std::nullopt},
      {"", "", std::nullopt},
      {"    ", "", std::nullopt},
      {"start\t/tmp/a", "start\t/tmp/a", std::nullopt},
  };
  for (const auto& c : cases) {
    const CommandLine command = split_command_line(c.line);
    EXPECT_EQ(command.word, c.word) << '"' << c.line << '"';
    EXPECT_EQ(command.argument.has_value(), c.argument.has_value()) << '"' << c.line << '"';
    // EXPECT_EQ lets the test go on after a mismatch, so both optionals are checked again before
    // they are dereferenced.
    if (command.argument && c.argument) {
      EXPECT_EQ(*command.argument, *c.argument) << '"' << c.line << '"';
    }
  }
}

// One scripted conversation with what it must lead to. `start_error` stands last and has a
// default, so a case whose start succeeds can leave it out.
struct LoopCase {
  const char* name;
  std::vector<std::string> lines;
  std::vector<std::string> replies;
  std::vector<std::string> starts;
  int stops;
  std::size_t lines_read;
  std::optional<std::string> start_error = std::nullopt;
};

// Besides the replies, the cases fix when the session is touched. "stop" ends the loop and calls
// stop() even when nothing was started, with an empty path in the reply. A failed start ends it
// without stop(). End of input calls stop() while recording, but sends no DONE. "levels" before a
// start answers "none" throughout although the fake has values to give.
TEST(CommandLoop, AnswersEveryCommandAsTheProtocolSays) {
  const std::vector<LoopCase> cases = {
      {"start then stop",
       {"start /tmp/a.mp4", "stop"},
       {"OK", "DONE 4096 /tmp/a.mp4"},
       {"/tmp/a.mp4"},
       1,
       2},
      {"stop first", {"stop", "start /tmp/a.mp4"}, {"DONE 4096 "}, {}, 1, 1},
      {"unknown lines keep reading",
       {"", "START /tmp/x", "begin", "start", "start ", "stop"},
       {"ERR unknown command", "ERR unknown command", "ERR unknown command", "ERR unknown command",
        "ERR unknown command", "DONE 4096 "},
       {},
       1,
       6},
      {"two spaces keep the path's own space",
       {"start  /tmp/a.mp4", "stop"},
       {"OK", "DONE 4096  /tmp/a.mp4"},
       {" /tmp/a.mp4"},
       1,
       2},
      {"inner spaces belong to the path",
       {"start /tmp/my rec.mp4", "stop"},
       {"OK", "DONE 4096 /tmp/my rec.mp4"},
       {"/tmp/my rec.mp4"},
       1,
       2},
      {"stop variants", {"   stop"}, {"DONE 4096 "}, {}, 1, 1},
      {"stop with text", {"stop right now"}, {"DONE 4096 "}, {}, 1, 1},
      {"unknown while recording",
       {"start /a", "pause", "stop"},
       {"OK", "ERR unknown command", "DONE 4096 /a"},
       {"/a"},
       1,
       3},
      {"second start is refused, the first goes on",
       {"start /a", "start /b", "stop"},
       {"OK", "ERR recording already in progress", "DONE 4096 /a"},
       {"/a"},
       1,
       3},
      {"failed start ends the loop",
       {"start /a", "stop"},
       {"ERR No display"},
       {"/a"},
       0,
       1,
       "No display"},
      {"a line break in an error stays one reply",
       {"start /a"},
       {"ERR bad thing happened"},
       {"/a"},
       0,
       1,
       "bad thing\nhappened"},
      {"levels while recording, any number of times",
       {"start /a", "levels", "  levels now", "stop"},
       {"OK", "LEVELS system=-23.5 microphone=none silent_system=0 silent_microphone=12",
        "LEVELS system=-23.5 microphone=none silent_system=0 silent_microphone=12", "DONE 4096 /a"},
       {"/a"},
       1,
       4},
      {"levels before a recording: nothing to measure",
       {"levels", "start /a", "stop"},
       {"LEVELS system=none microphone=none silent_system=none silent_microphone=none", "OK",
        "DONE 4096 /a"},
       {"/a"},
       1,
       3},
      {"levels is a word of its own",
       {"LEVELS", "level", "levels2", "stop"},
       {"ERR unknown command", "ERR unknown command", "ERR unknown command", "DONE 4096 "},
       {},
       1,
       4},
      {"end of input while idle", {}, {}, {}, 0, 0},
      {"end of input while recording finishes the file", {"start /a"}, {"OK"}, {"/a"}, 1, 1},
  };
  for (const auto& c : cases) {
    ScriptedInput input(c.lines);
    CapturedOutput output;
    FakeControl control;
    // Differs from the fake's default of 0, so the number after DONE must come from stop().
    control.size = 4096;
    control.start_error = c.start_error;
    // The result is 0 after a failed start too; the failure is told by the ERR reply alone.
    EXPECT_EQ(run_command_loop(input, output, control), 0) << c.name;
    EXPECT_EQ(output.replies, c.replies) << c.name;
    // A refused second start must not reach the session: with "start /a" and "start /b", just "/a"
    // is logged.
    EXPECT_EQ(control.starts, c.starts) << c.name;
    EXPECT_EQ(control.stops, c.stops) << c.name;
    // Lines after the one that ends the loop stay unread: "stop first" has two lines and reads
    // one.
    EXPECT_EQ(input.lines_read(), c.lines_read) << c.name;
  }
}

// The space after the 0 stays although no path follows it.
TEST(CommandLoop, StopBeforeAnyRecordingReportsZeroAndAnEmptyPath) {
  ScriptedInput input({"stop"});
  CapturedOutput output;
  FakeControl control;
  ASSERT_EQ(run_command_loop(input, output, control), 0);
  EXPECT_EQ(output.replies, std::vector<std::string>{"DONE 0 "});
}

// Lines as they come through a pipe: LF ends a line, a CR before it goes with it, and a
// last fragment without LF still counts.
TEST(FdLineInput, SplitsBytesIntoLines) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string bytes = "start /tmp/a b.mp4\r\n\nstop\rx\nlast";
  ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fds[1]);
  FdLineInput input(fds[0]);
  std::vector<std::string> lines;
  // The outer optional is empty at the end of input, the inner Result carries a read error. The
  // end is seen because the write end was closed above; with it open, the read after "last" would
  // block.
  while (auto line = input.read_line()) {
    ASSERT_TRUE(*line) << line->error();
    lines.push_back(line->value());
  }
  ::close(fds[0]);
  // The blank line is delivered as an empty string, and a CR inside a line stays in it.
  EXPECT_EQ(lines, (std::vector<std::string>{"start /tmp/a b.mp4", "", "stop\rx", "last"}));
}

// A line too long to be a command gets one "ERR", and the commands after it work as ever.
TEST(FdLineInput, ALineTooLongIsAnsweredOnceAndTheNextCommandWorks) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // 20016 bytes with the LF. Writing and reading happen on one thread, so the whole text has to
  // fit into the pipe's buffer (65536 bytes by default on Linux), or the write would block.
  const std::string too_long = "start /tmp/" + std::string(20'000, 'x') + ".mp4\n";
  const std::string bytes = too_long + "start /tmp/a.mp4\nstop\n";
  ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fds[1]);
  FdLineInput input(fds[0]);
  CapturedOutput output;
  FakeControl control;
  control.size = 4096;
  EXPECT_EQ(run_command_loop(input, output, control), 0);
  ::close(fds[0]);
  EXPECT_EQ(output.replies,
            (std::vector<std::string>{"ERR line too long", "OK", "DONE 4096 /tmp/a.mp4"}));
  // No shortened form of the long path may reach start().
  EXPECT_EQ(control.starts, std::vector<std::string>{"/tmp/a.mp4"});
  EXPECT_EQ(control.stops, 1);
}

// The caller passes the reply without a line end; write_reply() adds the LF.
TEST(FdReplyOutput, WritesOneLineWithLf) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  FdReplyOutput output(fds[1]);
  output.write_reply("DONE 12 /tmp/a.mp4");
  ::close(fds[1]);
  char buffer[64] = {};
  // With the write end closed, this returns 0 instead of blocking if nothing was written.
  const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
  ::close(fds[0]);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), "DONE 12 /tmp/a.mp4\n");
}

}  // namespace
}  // namespace vantiro::recorder
