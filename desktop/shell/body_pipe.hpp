#pragma once
// A request body on its way from the transport to the route that consumes it, piece by
// piece: the transport reads the page's body on the main thread while a worker writes
// what has arrived, and no more than a few pieces sit between them, so a large body
// (a recording of hundreds of MB) is never whole in memory.
//
// One producer (the transport, on the main thread) and one consumer (the route, on a
// worker); every method is safe from either thread.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vantiro/result.hpp"

namespace vantiro::desktop {

class BodyPipe {
 public:
  // `max_buffered` bytes may wait for the consumer before the producer is held back.
  explicit BodyPipe(std::size_t max_buffered);
  BodyPipe(const BodyPipe&) = delete;
  BodyPipe& operator=(const BodyPipe&) = delete;

  // A finished pipe holding `body` whole (a body that was already read).
  static std::shared_ptr<BodyPipe> holding(std::string body);

  // Producer. Queues one piece (an empty one is dropped). Answers whether the producer may
  // go on at once; when not (the pipe is full, or the consumer has gone), `on_room` is
  // called once, from the consumer's thread, when there is room again or the consumer
  // has gone: the producer then asks `abandoned()` before it reads on.
  bool push(std::string piece, std::function<void()> on_room);
  // Producer: the body is complete / could not be read (the consumer sees `error`).
  void finish();
  void fail(std::string error);
  // A buffer the consumer is done with, for the producer to read the next piece into
  // (its size is that of the piece it held; empty when there is none to reuse).
  std::string take_spare();

  // Consumer. Waits for the next piece: a piece, std::nullopt at the end of the body, or
  // the producer's error.
  Result<std::optional<std::string>> next();
  // Consumer: hands back a piece's buffer for reuse.
  void give_back(std::string buffer);
  // Consumer: takes nothing more (it failed or finished early); the producer stops.
  void abandon();

  bool abandoned() const;

 private:
  // Called with the lock released.
  void wake_producer(std::unique_lock<std::mutex>& lock);

  const std::size_t max_buffered_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::string> pieces_;   // guarded by mutex_
  std::size_t buffered_ = 0;         // bytes in pieces_
  std::vector<std::string> spares_;  // buffers handed back, at most a few
  std::function<void()> on_room_;    // the held-back producer's wake-up
  bool finished_ = false;
  std::optional<std::string> error_;
  bool abandoned_ = false;
};

}  // namespace vantiro::desktop
