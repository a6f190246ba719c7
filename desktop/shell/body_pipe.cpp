/*
 * Passes a body between two threads as a bounded queue of pieces. push queues and tells the
 * producer when to pause, next blocks until there is a piece, an end or an error, and a read that
 * brings the queue under the limit wakes the paused producer. One mutex guards the changing state,
 * and abandon ends the flow from the consumer's side.
 */
#include "shell/body_pipe.hpp"

#include <utility>

namespace vantiro::desktop {
namespace {

// Buffers kept for reuse: enough for the producer to always find one while the
// consumer writes, few enough to stay small.
constexpr std::size_t kMaxSpares = 4;

}  // namespace

BodyPipe::BodyPipe(std::size_t max_buffered) : max_buffered_(max_buffered) {}

std::shared_ptr<BodyPipe> BodyPipe::holding(std::string body) {
  // The limit equals the body's size, so push reports a full pipe for a non-empty body; that
  // answer is dropped because nothing more follows. An empty body gives a pipe that ends at once.
  auto pipe = std::make_shared<BodyPipe>(body.size());
  (void)pipe->push(std::move(body), {});
  pipe->finish();
  return pipe;
}

bool BodyPipe::push(std::string piece, std::function<void()> on_room) {
  std::lock_guard lock(mutex_);
  if (abandoned_)
    return false;
  if (!piece.empty()) {
    buffered_ += piece.size();
    pieces_.push_back(std::move(piece));
    arrived_.notify_all();
  }
  // The limit is checked after queueing, so a piece is taken whole even when it overshoots: with a
  // limit of 10, pieces of 8 and 8 leave 16 waiting.
  if (buffered_ < max_buffered_)
    return true;
  on_room_ = std::move(on_room);
  return false;
}

void BodyPipe::finish() {
  std::lock_guard lock(mutex_);
  finished_ = true;
  arrived_.notify_all();
}

void BodyPipe::fail(std::string error) {
  std::lock_guard lock(mutex_);
  // The first ending wins: an error after finish, or a second error, is ignored.
  if (finished_ || error_)
    return;
  error_ = std::move(error);
  arrived_.notify_all();
}

std::string BodyPipe::take_spare() {
  std::lock_guard lock(mutex_);
  if (spares_.empty())
    return {};
  std::string spare = std::move(spares_.back());
  spares_.pop_back();
  return spare;
}

Result<std::optional<std::string>> BodyPipe::next() {
  std::unique_lock lock(mutex_);
  arrived_.wait(lock, [this] { return !pieces_.empty() || finished_ || error_; });
  // An error goes ahead of pieces still queued, which are then not delivered; a plain finish lets
  // them drain first.
  if (error_)
    return make_error(*error_);
  if (pieces_.empty())
    return std::optional<std::string>();
  std::string piece = std::move(pieces_.front());
  pieces_.pop_front();
  buffered_ -= piece.size();
  if (buffered_ < max_buffered_)
    wake_producer(lock);
  return std::optional<std::string>(std::move(piece));
}

void BodyPipe::give_back(std::string buffer) {
  std::lock_guard lock(mutex_);
  if (spares_.size() < kMaxSpares && !buffer.empty())
    spares_.push_back(std::move(buffer));
}

void BodyPipe::abandon() {
  std::unique_lock lock(mutex_);
  abandoned_ = true;
  pieces_.clear();
  buffered_ = 0;
  wake_producer(lock);
}

bool BodyPipe::abandoned() const {
  std::lock_guard lock(mutex_);
  return abandoned_;
}

void BodyPipe::wake_producer(std::unique_lock<std::mutex>& lock) {
  // The callback is taken out under the lock, so it runs at most once, and called after unlocking,
  // because it may call push or abandoned, which lock the same non-recursive mutex.
  std::function<void()> wake = std::exchange(on_room_, nullptr);
  lock.unlock();
  if (wake)
    wake();
}

}  // namespace vantiro::desktop
