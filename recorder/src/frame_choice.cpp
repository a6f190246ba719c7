/*
 * Computes due times and frame stamps separately.
 */
#include "frame_choice.hpp"

#include <algorithm>

namespace vantiro::recorder {

// last_stamp_ starts one interval early so that the first tick can be stamped exactly `start`.
FrameTicks::FrameTicks(MediaTime start, MediaTime interval)
    : interval_(interval), next_(start), last_stamp_(start - interval) {}

MediaTime FrameTicks::tick(MediaTime now) {
  next_ = std::max(next_ + interval_, now);
  last_stamp_ = std::max(now, last_stamp_ + interval_);
  return last_stamp_;
}

}  // namespace vantiro::recorder
