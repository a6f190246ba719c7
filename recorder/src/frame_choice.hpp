#pragma once
// Which screen frames reach the recording. The screen thread wakes at most 15 times a
// second (FrameTicks) and takes the newest frame the screen source has (NewestFrame); a
// tick with none repeats the last picture. A source that sends frames faster than that (a
// Wayland compositor drawing 60 a second) has most of them replaced before any tick: a
// frame waits untouched until a tick takes it, and one replaced meanwhile goes back
// unread, so the scaling and conversion are only ever done for frames the file keeps.
// Neither class locks: their owner does.
#include <optional>
#include <utility>

#include "media.hpp"

namespace vantiro::recorder {

// When the screen thread wakes and how it stamps the frame of each wake-up.
class FrameTicks {
 public:
  // The first tick is due at `start`, the following ones `interval` apart.
  FrameTicks(MediaTime start, MediaTime interval);

  // When the next tick is due.
  MediaTime due() const { return next_; }
  // A tick woken at `now` (at or after due()): the time its frame is stamped with. Ticks
  // missed while busy are not made up, and a tick woken a little late is stamped no
  // closer than the interval to the one before, so stamps always rise by at least it.
  MediaTime tick(MediaTime now);

 private:
  MediaTime interval_;
  MediaTime next_;
  MediaTime last_stamp_;
};

// The newest frame not yet taken. `Frame` is a cheap handle (a buffer's address) whose
// picture has not been read yet.
template <typename Frame>
class NewestFrame {
 public:
  // A frame arrived. Gives back the frame it replaces, if one was waiting: that one is
  // handed back to its source without being read.
  std::optional<Frame> offer(Frame frame) { return std::exchange(waiting_, std::move(frame)); }
  // A frame is waiting for the next tick.
  bool waiting() const { return waiting_.has_value(); }
  // The tick takes the waiting frame (to read it and then hand it back), if there is one.
  std::optional<Frame> take() { return std::exchange(waiting_, std::nullopt); }
  // The source withdraws `frame` (its memory is going away): it is waiting no more.
  void forget(const Frame& frame) {
    if (waiting_ && *waiting_ == frame)
      waiting_.reset();
  }

 private:
  std::optional<Frame> waiting_;
};

}  // namespace vantiro::recorder
