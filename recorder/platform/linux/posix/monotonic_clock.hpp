#pragma once
// The host clock: CLOCK_MONOTONIC in nanoseconds, the one clock every input stamps with.
#include <time.h>

#include <chrono>

#include "media.hpp"

namespace vantiro::recorder::linux_platform {

inline MediaTime monotonic_now() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<MediaTime>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
}

// std::chrono::steady_clock reads CLOCK_MONOTONIC on Linux: host times convert directly.
inline std::chrono::steady_clock::time_point to_steady(MediaTime time) {
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(time));
}

}  // namespace vantiro::recorder::linux_platform
