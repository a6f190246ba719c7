// The recorder's line protocol: the lines each side writes, and how the desktop reads the
// recorder's "levels" reply, malformed ones included.
#include "vantiro/recorder_protocol.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vantiro::recorder_protocol {
namespace {

TEST(RecorderLines, CommandsAndRepliesAreSingleLines) {
  struct Case {
    std::string written;
    std::string expected;
  };
  // Line breaks in an error text become spaces one character at a time, so "\r\n" leaves two
  // between "second" and "third". With an empty path, DONE still keeps the space after its number.
  const std::vector<Case> cases = {
      {start_command("/home/a/Vantiro/recordings/x.mp4"), "start /home/a/Vantiro/recordings/x.mp4"},
      {start_command("/tmp/my file .mp4"), "start /tmp/my file .mp4"},
      {ok_reply(), "OK"},
      {error_reply("no display"), "ERR no display"},
      {error_reply("first\nsecond\r\nthird"), "ERR first second  third"},
      {error_reply(kUnknownCommand), "ERR unknown command"},
      {done_reply(1234, "/tmp/a.mp4"), "DONE 1234 /tmp/a.mp4"},
      {done_reply(0, ""), "DONE 0 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.written, c.expected);
    // A line break inside a text would reach the reader as the start of another line. The builders
    // add no line end of their own either.
    EXPECT_EQ(c.written.find_first_of("\r\n"), std::string::npos) << c.written;
  }
}

TEST(RecorderLines, TheRecorderSplitsWhatTheDesktopWrites) {
  // The path holds a space on purpose: only the first space of "start /tmp/a b.mp4" parts word
  // from argument, so paths need no quoting.
  const std::string line = start_command("/tmp/a b.mp4");
  const CommandLine command = split_command_line(line);
  EXPECT_EQ(command.word, kStart);
  // Ends the test here if there is no argument, since the next line dereferences it.
  ASSERT_TRUE(command.argument);
  EXPECT_EQ(*command.argument, "/tmp/a b.mp4");
  EXPECT_EQ(split_command_line(kStop).word, kStop);
  EXPECT_FALSE(split_command_line(kLevels).argument);
}

TEST(RecorderLines, OnlyTheWordOkCountsAsStarted) {
  struct Case {
    std::string reply;
    bool ok;
  };
  // OK must be the whole reply or be followed by a space. A tab, comma, line break or further
  // letter after it does not count, nor does lower case or a leading space.
  const std::vector<Case> cases = {
      {"OK", true},    {"OK ready", true},   {"OK ", true},        {"ERR OK", false},
      {"ok", false},   {" OK", false},       {"", false},          {"DONE 0 /a", false},
      {"OKAY", false}, {"OK,", false},       {"OK\tready", false}, {"OKOK", false},
      {"O", false},    {"OK\nERR x", false}, {ok_reply(), true},   {error_reply("OK"), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_ok_reply(c.reply), c.ok) << '"' << c.reply << '"';
}

TEST(LevelsLine, WhatTheRecorderWritesTheDesktopReadsBack) {
  // The two values of a track can be missing independently, and a missing one must come back
  // missing, not as 0. The levels have at most one decimal, so the round trip can be compared
  // exactly.
  const std::vector<Levels> cases = {
      {},
      {TrackLevel{-23.5, 0}, TrackLevel{std::nullopt, 12}},
      {TrackLevel{-120.0, 31}, TrackLevel{-3.0, std::nullopt}},
      {TrackLevel{0.0, 0}, TrackLevel{-60.0, 86400}},
  };
  for (const auto& levels : cases) {
    const std::string line = format_levels_reply(levels.system, levels.microphone);
    const auto read = parse_levels_reply(line);
    ASSERT_TRUE(read) << line;
    EXPECT_EQ(*read, levels) << line;
  }
  // One decimal is written: a finer level comes back rounded.
  const auto rounded = parse_levels_reply(format_levels_reply({-23.54, 1}, {-3.0103, 2}));
  ASSERT_TRUE(rounded);
  // -23.54 is written as -23.5 and -3.0103 as -3.0; both have exact binary values, so plain
  // equality holds.
  EXPECT_EQ(rounded->system.dbfs, -23.5);
  EXPECT_EQ(rounded->microphone.dbfs, -3.0);
}

TEST(LevelsLine, MalformedLinesAreRefused) {
  // The word is case-sensitive, and the four fields must all be there, in fixed order, parted by
  // single spaces, with nothing after them. Levels must be finite, so "nan" and "inf" fail
  // although common number parsers take them. The silent values must be whole and not negative,
  // which rules out -2 and 1.5.
  const std::vector<std::string> lines = {
      "",
      "OK",
      "ERR unknown command",
      "LEVELS",
      "LEVELS ",
      "levels system=1 microphone=1 silent_system=1 silent_microphone=1",
      "LEVELS system=-23.5 microphone=-41.0 silent_system=0",
      "LEVELS microphone=-41.0 system=-23.5 silent_system=0 silent_microphone=1",
      "LEVELS system=loud microphone=-41.0 silent_system=0 silent_microphone=1",
      "LEVELS system=nan microphone=-41.0 silent_system=0 silent_microphone=1",
      "LEVELS system=inf microphone=-41.0 silent_system=0 silent_microphone=1",
      "LEVELS system= microphone=-41.0 silent_system=0 silent_microphone=1",
      "LEVELS system=-1 microphone=-41.0 silent_system=-2 silent_microphone=1",
      "LEVELS system=-1 microphone=-41.0 silent_system=1.5 silent_microphone=1",
      "LEVELS system=-1 microphone=-4 silent_system=1 silent_microphone=1 extra=1",
      "LEVELS system=-1  microphone=-4 silent_system=1 silent_microphone=1",
      "LEVELS system -1 microphone=-4 silent_system=1 silent_microphone=1",
      "LEVELS system=-1 microphone=-4 silent_system=None silent_microphone=1",
  };
  for (const auto& line : lines)
    EXPECT_FALSE(parse_levels_reply(line)) << '"' << line << '"';
}

}  // namespace
}  // namespace vantiro::recorder_protocol
