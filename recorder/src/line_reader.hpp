#pragma once
// Splits the bytes of the command input into lines. Each byte is searched for LF once, when
// it arrives, and no more than one command's worth of a line is held: a line longer than any
// command can be is dropped as it comes in and answered once, at its end, so a caller that
// writes megabytes without a line break costs neither memory nor time.
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "command_loop.hpp"

namespace vantiro::recorder {

// Where the command bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Blocks until some bytes are there, copies at most `buffer.size()` of them and answers
  // how many; 0 at the end of input (a read error counts as the end).
  virtual std::size_t read_some(std::span<char> buffer) = 0;
};

class LineReader final : public LineInput {
 public:
  // Bytes asked of the source at a time.
  static constexpr std::size_t kReadBytes = 4096;

  // `max_line_bytes`: the longest line taken, without its LF and the CR before it.
  explicit LineReader(ByteSource& source,
                      std::size_t max_line_bytes = recorder_protocol::kMaxCommandLineBytes)
      : source_(source), max_line_bytes_(max_line_bytes) {}

  // The next line; a line over the bound is the error recorder_protocol::kLineTooLong (its
  // bytes are gone, the line after it comes next). A last fragment without LF is a line.
  std::optional<Result<std::string>> read_line() override;

  // Bytes read but not yet handed out: at most max_line_bytes + 1 + kReadBytes.
  std::size_t buffered_bytes() const { return pending_.size(); }

 private:
  // Hands out pending_[0, end) and drops pending_[0, next).
  Result<std::string> take_line(std::size_t end, std::size_t next, bool ended_by_lf);

  ByteSource& source_;
  const std::size_t max_line_bytes_;
  std::string pending_;
  std::size_t searched_ = 0;  // bytes of pending_ already known to hold no LF
  bool overlong_ = false;     // the line now arriving went past the bound and was dropped
  bool at_end_ = false;
};

}  // namespace vantiro::recorder
