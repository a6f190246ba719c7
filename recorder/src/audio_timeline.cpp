/*
 * Turns the time offsets of audio chunks into frame positions on one gapless track. place() and
 * pad_to() both start from next_, the frame after the last one placed, and move it on, so their
 * calls must follow the track's order.
 */
#include "audio_timeline.hpp"

#include <algorithm>

namespace vantiro::recorder {

AudioTimeline::AudioTimeline(int sample_rate_hz, MediaTime tolerance)
    : sample_rate_hz_(sample_rate_hz), tolerance_frames_(to_frames(tolerance)) {}

std::int64_t AudioTimeline::to_frames(MediaTime time) const {
  // Rounded to the nearest frame, also for negative times. 64 bits hold 50 hours at 48 kHz.
  const std::int64_t scaled = time * sample_rate_hz_;
  // Division cuts towards zero, so the half takes the sign of the value: -0.72 frames becomes
  // -1.22 and then -1.
  const std::int64_t half = kNanosPerSecond / 2;
  return scaled >= 0 ? (scaled + half) / kNanosPerSecond : (scaled - half) / kNanosPerSecond;
}

AudioPlacement AudioTimeline::place(MediaTime offset, std::uint32_t frames) {
  const std::int64_t at = to_frames(offset);
  AudioPlacement placement;
  if (!next_) {
    // Nothing placed yet: the track starts where its first kept frame belongs.
    const std::int64_t before_start = std::clamp<std::int64_t>(-at, 0, frames);
    placement.skip_frames = static_cast<std::uint32_t>(before_start);
    placement.start_frame = at + before_start;
    if (placement.skip_frames < frames)
      next_ = placement.start_frame + (frames - placement.skip_frames);
    return placement;
  }
  // With next_ 1000 and a tolerance of 100, a chunk at 1050 is simply appended, one at 1300 gets
  // 300 frames of silence first, and one at 700 loses up to 300 frames.
  const std::int64_t drift = at - *next_;
  if (drift > tolerance_frames_) {
    placement.silence_frames = drift;
  } else if (drift < -tolerance_frames_) {
    placement.skip_frames = static_cast<std::uint32_t>(std::min<std::int64_t>(-drift, frames));
  }
  placement.start_frame = *next_ + placement.silence_frames;
  next_ = placement.start_frame + (frames - placement.skip_frames);
  return placement;
}

AudioPlacement AudioTimeline::pad_to(MediaTime offset, MediaTime min_gap) {
  const std::int64_t until = to_frames(offset);
  const std::int64_t from = next_.value_or(0);
  AudioPlacement placement;
  placement.start_frame = from;
  if (until - from <= to_frames(min_gap) || until <= from)
    return placement;
  placement.silence_frames = until - from;
  next_ = until;
  return placement;
}

}  // namespace vantiro::recorder
