#include "fd_io.hpp"

#include <unistd.h>

#include "vantiro/unique_fd.hpp"

namespace vantiro::recorder {

std::optional<std::string> FdLineInput::read_line() {
  while (true) {
    if (const auto lf = pending_.find('\n'); lf != std::string::npos) {
      std::string line = pending_.substr(0, lf);
      pending_.erase(0, lf + 1);
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      return line;
    }
    if (at_end_) {
      if (pending_.empty())
        return std::nullopt;
      std::string line = std::move(pending_);
      pending_.clear();
      return line;
    }
    char chunk[4096];
    const ssize_t n = retry_eintr([&] { return ::read(fd_, chunk, sizeof chunk); });
    if (n <= 0) {
      at_end_ = true;
    } else {
      pending_.append(chunk, static_cast<std::size_t>(n));
    }
  }
}

void FdReplyOutput::write_reply(std::string_view line) {
  std::string bytes(line);
  bytes.push_back('\n');
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n =
        retry_eintr([&] { return ::write(fd_, bytes.data() + written, bytes.size() - written); });
    if (n <= 0)
      return;
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace vantiro::recorder
