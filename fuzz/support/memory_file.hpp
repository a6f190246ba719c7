#pragma once
// A fuzz input as a file, for code that only takes a path (libzip, the MP4 skim). It lives
// in memory (memfd), so a run of millions of inputs writes nothing to disk and leaves
// nothing behind; the path is the descriptor's name under /proc/self/fd.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "vantiro/unique_fd.hpp"

namespace vantiro::fuzz {

class MemoryFile {
 public:
  MemoryFile(const std::uint8_t* data, std::size_t size)
      : fd_(::memfd_create("vantiro-fuzz-input", MFD_CLOEXEC)) {
    std::size_t written = 0;
    while (fd_.valid() && written < size) {
      const ssize_t n =
          retry_eintr([&] { return ::write(fd_.get(), data + written, size - written); });
      if (n <= 0) {
        fd_.reset();
        break;
      }
      written += static_cast<std::size_t>(n);
    }
  }

  // False when the system refused the memory file; the harness then skips the input.
  bool valid() const { return fd_.valid(); }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_.get()); }
  // The descriptor itself, at its start, for code that reads one.
  int rewound_fd() const {
    ::lseek(fd_.get(), 0, SEEK_SET);
    return fd_.get();
  }

 private:
  UniqueFd fd_;
};

}  // namespace vantiro::fuzz
