#include "block_clock.hpp"

#include <algorithm>

namespace vantiro::recorder {

BlockClock::BlockClock(int sample_rate_hz, MediaTime settle, MediaTime tolerance)
    : sample_rate_hz_(sample_rate_hz), settle_(settle), tolerance_(tolerance) {}

MediaTime BlockClock::duration(std::int64_t frames) const {
  return frames * kNanosPerSecond / sample_rate_hz_;
}

MediaTime BlockClock::stamp(MediaTime arrived, std::uint32_t frames) {
  const MediaTime latest = arrived - duration(frames);
  if (!anchor_) {
    anchor_ = latest;
    frames_since_anchor_ = 0;
    period_start_ = arrived;
    least_lead_ = std::numeric_limits<MediaTime>::max();
  }
  MediaTime counted = *anchor_ + duration(frames_since_anchor_);
  if (counted > latest) {
    // Counted past what is possible: start counting again from the bound.
    anchor_ = latest;
    frames_since_anchor_ = 0;
    counted = latest;
  }
  least_lead_ = std::min(least_lead_, latest - counted);
  if (arrived - period_start_ >= settle_) {
    if (least_lead_ > tolerance_) {
      // Every block of the period came later than counted: frames went missing.
      anchor_ = counted + least_lead_;
      frames_since_anchor_ = 0;
      counted = *anchor_;
    }
    period_start_ = arrived;
    least_lead_ = std::numeric_limits<MediaTime>::max();
  }
  frames_since_anchor_ += frames;
  return counted;
}

}  // namespace vantiro::recorder
