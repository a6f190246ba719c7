#pragma once
// The command loop's line input and reply output on file descriptors (standard input and
// output of the process).
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "command_loop.hpp"
#include "line_reader.hpp"

namespace vantiro::recorder {

class FdByteSource final : public ByteSource {
 public:
  explicit FdByteSource(int fd) : fd_(fd) {}
  std::size_t read_some(std::span<char> buffer) override;

 private:
  int fd_;
};

class FdLineInput final : public LineInput {
 public:
  explicit FdLineInput(int fd) : source_(fd), lines_(source_) {}
  // Blocks until a line or the end of input, as LineReader splits them.
  std::optional<Result<std::string>> read_line() override { return lines_.read_line(); }

 private:
  FdByteSource source_;
  LineReader lines_;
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
