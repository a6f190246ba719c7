#pragma once
// The command loop's line input and reply output on file descriptors (standard input and
// output of the process).
#include <optional>
#include <string>
#include <string_view>

#include "command_loop.hpp"

namespace vantiro::recorder {

class FdLineInput final : public LineInput {
 public:
  explicit FdLineInput(int fd) : fd_(fd) {}
  // Blocks until a line or the end of input; a read error counts as the end of input. A
  // last fragment without LF is a line.
  std::optional<std::string> read_line() override;

 private:
  int fd_;
  std::string pending_;
  bool at_end_ = false;
};

class FdReplyOutput final : public ReplyOutput {
 public:
  explicit FdReplyOutput(int fd) : fd_(fd) {}
  // Writes the whole line and its LF in one call; a reader that went away is ignored.
  void write_reply(std::string_view line) override;

 private:
  int fd_;
};

}  // namespace vantiro::recorder
