/*
 * Moves command bytes in and reply lines out through raw descriptors, retrying calls that a signal
 * interrupts.
 */
#include "fd_io.hpp"

#include <unistd.h>

#include "vantiro/unique_fd.hpp"

namespace vantiro::recorder {

std::size_t FdByteSource::read_some(std::span<char> buffer) {
  const ssize_t n = retry_eintr([&] { return ::read(fd_, buffer.data(), buffer.size()); });
  // A failed read (-1) also becomes 0, which LineReader takes as the end of input.
  return n > 0 ? static_cast<std::size_t>(n) : 0;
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
