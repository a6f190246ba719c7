#pragma once
// Stamps the blocks of a sound stream with the host time of their first frame. A reader
// only learns when a block arrived, and one that falls behind (busy, descheduled) gets
// several blocks at once: stamping each by its arrival would give them all about the same
// time, and the time line would then insert silence before them and cut real sound after.
// Blocks are therefore counted on from the one before, and arrival times serve as a
// bound: a block cannot have begun later than its arrival less its own length; when the
// count runs past that bound (the device's clock is a little fast) the bound wins, and
// when every block of a whole `settle` period arrived later than counted by more than
// `tolerance`, frames were lost in the server and the count moves on by that much.
#include <cstdint>
#include <limits>
#include <optional>

#include "media.hpp"

namespace vantiro::recorder {

class BlockClock {
 public:
  BlockClock(int sample_rate_hz, MediaTime settle, MediaTime tolerance);

  // The host time of the first frame of a block of `frames` frames read at `arrived`.
  // Also call it for holes in the stream (time without data), ignoring the result.
  MediaTime stamp(MediaTime arrived, std::uint32_t frames);

 private:
  MediaTime duration(std::int64_t frames) const;

  int sample_rate_hz_;
  MediaTime settle_;
  MediaTime tolerance_;
  // The counted time: the anchor's time plus the frames counted since.
  std::optional<MediaTime> anchor_;
  std::int64_t frames_since_anchor_ = 0;
  // The smallest lead of the arrival bound over the count in the current period.
  MediaTime period_start_ = 0;
  MediaTime least_lead_ = std::numeric_limits<MediaTime>::max();
};

}  // namespace vantiro::recorder
