#include "line_reader.hpp"

#include <array>
#include <utility>

namespace vantiro::recorder {

std::optional<Result<std::string>> LineReader::read_line() {
  while (true) {
    // Only bytes that came since the last look can hold the LF.
    if (const auto lf = pending_.find('\n', searched_); lf != std::string::npos)
      return take_line(lf, lf + 1, true);
    searched_ = pending_.size();
    // One byte of slack for a CR before the LF. Past that no end can make this a command:
    // its bytes are not kept, only the fact that it is too long.
    if (pending_.size() > max_line_bytes_ + 1) {
      overlong_ = true;
      pending_.clear();
      searched_ = 0;
    }
    if (at_end_) {
      if (pending_.empty() && !overlong_)
        return std::nullopt;
      return take_line(pending_.size(), pending_.size(), false);
    }
    std::array<char, kReadBytes> chunk;
    const std::size_t read = source_.read_some(chunk);
    if (read == 0) {
      at_end_ = true;
    } else {
      pending_.append(chunk.data(), read);
    }
  }
}

Result<std::string> LineReader::take_line(std::size_t end, std::size_t next, bool ended_by_lf) {
  std::string line = pending_.substr(0, end);
  pending_.erase(0, next);
  searched_ = 0;
  const bool dropped = std::exchange(overlong_, false);
  if (ended_by_lf && !line.empty() && line.back() == '\r')
    line.pop_back();
  if (dropped || line.size() > max_line_bytes_)
    return make_error(std::string(recorder_protocol::kLineTooLong));
  return line;
}

}  // namespace vantiro::recorder
