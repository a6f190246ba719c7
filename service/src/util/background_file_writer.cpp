#include "util/background_file_writer.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace vantiro::service {
namespace {

// Each write() gives the kernel at most this much, which also bounds how long a dropped
// writer takes to stop. Larger writes were several times slower on the benchmark's machine
// (a virtual machine): 300 MB took about 0.15 s in writes of 256 to 512 KiB and 0.5 to 1 s
// in writes of 1 to 4 MiB, most likely because the kernel then takes larger page-cache
// blocks from free memory the host has reclaimed, whose pages are all faulted in anew.
constexpr std::size_t kMaxWriteBytes = 256 * 1024;

}  // namespace

BackgroundFileWriter::BackgroundFileWriter(UniqueFd fd, std::size_t buffer_bytes)
    : buffer_bytes_(std::max<std::size_t>(buffer_bytes, 1)), fd_(std::move(fd)) {
  // Reserved, not touched: the pages are only mapped as bytes arrive.
  filling_.reserve(buffer_bytes_);
  writing_.reserve(buffer_bytes_);
  thread_ = std::jthread([this](std::stop_token stop) { write_loop(stop); });
}

// The thread member goes first: it asks the writer to stop (waking it if it waits for a
// buffer) and joins it, before the buffers and the file it uses are freed and closed.
BackgroundFileWriter::~BackgroundFileWriter() = default;

bool BackgroundFileWriter::append(const char* data, std::size_t length) {
  if (finished_ || failed_)
    return false;
  while (length > 0) {
    const std::size_t n = std::min(buffer_bytes_ - filling_.size(), length);
    filling_.append(data, n);
    data += n;
    length -= n;
    if (filling_.size() == buffer_bytes_ && !hand_off())
      return false;
  }
  return true;
}

bool BackgroundFileWriter::hand_off() {
  if (finished_ || failed_)
    return false;
  std::unique_lock lock(mutex_);
  // The writer clears `busy_` after every buffer, failed or not, so this wait ends.
  changed_.wait(lock, [this] { return !busy_; });
  if (!error_.empty()) {
    failed_ = true;
    return false;
  }
  if (filling_.empty())
    return true;
  // The writer's emptied buffer becomes the one to fill: no allocation per buffer.
  writing_.swap(filling_);
  busy_ = true;
  lock.unlock();
  changed_.notify_all();
  return true;
}

Status BackgroundFileWriter::finish() {
  if (finished_)
    return make_error("the file was already finished");
  (void)hand_off();  // a failure shows in error_ below
  finished_ = true;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  thread_.join();  // the writer ends once the last buffer is written (or failed)
  if (!error_.empty()) {
    fd_.reset();
    return make_error(error_);
  }
  // close() can be where a full disk shows (delayed allocation, network file systems).
  if (::close(fd_.release()) != 0)
    return make_error("closing the file: " + errno_text(errno));
  return {};
}

void BackgroundFileWriter::write_loop(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, stop, [this] { return busy_ || closing_; });
    if (stop.stop_requested() || !busy_)
      return;  // dropped by its owner, or finished and nothing left to write
    lock.unlock();
    // The owner leaves `writing_` alone while busy_, so it is written without the lock.
    std::string error;
    const char* data = writing_.data();
    std::size_t left = writing_.size();
    while (left > 0 && !stop.stop_requested()) {
      const std::size_t piece = std::min(left, kMaxWriteBytes);
      const ssize_t n = retry_eintr([&] { return ::write(fd_.get(), data, piece); });
      if (n < 0) {
        error = "writing the file: " + errno_text(errno);
        break;
      }
      if (n == 0) {
        error = "writing the file: no byte was written";
        break;
      }
      data += n;
      left -= static_cast<std::size_t>(n);
    }
    lock.lock();
    writing_.clear();
    busy_ = false;
    const bool failed = !error.empty();
    if (failed)
      error_ = std::move(error);
    changed_.notify_all();
    if (failed)
      return;  // nothing after a failed write is written
  }
}

}  // namespace vantiro::service
