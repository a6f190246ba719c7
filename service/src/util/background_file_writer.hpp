#pragma once
// Writes a file on a thread of its own while its owner goes on producing the next bytes,
// so that reading an upload from the network and storing it on disk overlap instead of
// taking turns. The owner fills one buffer while the writer thread writes the other: two
// buffers in all, so memory stays bounded however fast the network and however slow the
// disk; when the writer is behind, the owner waits for it.
//
// One owner thread calls every method; the writer thread is the object's own, started by
// the constructor and joined by finish() or the destructor. Meant for regular files (and
// the like, such as /dev/null): a write that blocks for ever, as on a full pipe, would hold
// the destructor too.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "vantiro/result.hpp"
#include "vantiro/unique_fd.hpp"

namespace vantiro::service {

class BackgroundFileWriter {
 public:
  // Bytes gathered before they go to the writer. Measured with the upload benchmark
  // (bench/service/run.sh 1): as fast as 1 MiB on a quiet machine with half the hand-offs,
  // each of which can wait for the scheduler on a busy one; larger buffers gained nothing
  // and cost memory (two of them live while an upload is read).
  static constexpr std::size_t kDefaultBufferBytes = 2u << 20;

  // Takes `fd`, open for writing, and starts the writer thread.
  explicit BackgroundFileWriter(UniqueFd fd, std::size_t buffer_bytes = kDefaultBufferBytes);
  // Without finish(): stops the writer after the write it is in (what is still buffered is
  // dropped) and closes the file. Used when the upload failed for another reason.
  ~BackgroundFileWriter();
  BackgroundFileWriter(const BackgroundFileWriter&) = delete;
  BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

  // Copies `length` bytes into the buffer being filled, handing it to the writer each time
  // it is full. False once a write has failed (seen at a hand-off, so possibly a buffer
  // after the one that failed) or after finish(): nothing more will be written.
  bool append(const char* data, std::size_t length);
  // Hands what is buffered to the writer now (waiting while it writes the buffer before).
  // False as append().
  bool hand_off();
  // Writes what is still buffered, waits for the writer, closes the file and says whether
  // every write and the close succeeded (the first error, with errno's text). Once only;
  // a second call is an error.
  Status finish();

 private:
  void write_loop(std::stop_token stop);

  const std::size_t buffer_bytes_;
  UniqueFd fd_;            // written by the writer thread only until it has been joined
  std::string filling_;    // the owner's: bytes not yet handed off
  bool finished_ = false;  // the owner's: finish() was called
  bool failed_ = false;    // the owner's: a hand-off found error_ set

  std::mutex mutex_;
  std::condition_variable_any changed_;
  // Guarded by mutex_: the writer's buffer. While `busy_` the writer thread writes it
  // (without the lock) and the owner leaves it alone.
  std::string writing_;
  bool busy_ = false;
  bool closing_ = false;  // finish(): no more buffers come; the writer ends when idle
  std::string error_;     // the first write error; the writer ends with it

  std::jthread thread_;  // last: stopped and joined before the members above go
};

}  // namespace vantiro::service
