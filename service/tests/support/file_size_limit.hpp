#pragma once
// Makes every file this process writes stop at `bytes`, as a full disk would: a write
// that crosses the limit is cut short, the next fails with EFBIG. Needs neither root nor
// a special file system. Put back (limit and signal) when the guard goes; the limit is
// the whole process's, so a test uses it only while nothing else of its own writes files.
#include <signal.h>
#include <sys/resource.h>

#include <stdexcept>

namespace vantiro::service::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0)
      throw std::runtime_error("getrlimit failed");
    // Without this the kernel ends the process with SIGXFSZ instead of failing the write.
    saved_signal_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = saved_;
    lower.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &lower) != 0)
      throw std::runtime_error("setrlimit failed");
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, saved_signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t saved_signal_ = SIG_DFL;
};

}  // namespace vantiro::service::testing
