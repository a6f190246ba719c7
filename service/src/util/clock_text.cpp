/*
 * Rounds the seconds once, before splitting them into hours, minutes and seconds, so 59.6 gives
 * "1:00" and 3723 gives "1:02:03"; negative input counts as 0.
 */
#include "util/clock_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantiro::service {

std::string clock_text(double seconds) {
  long total = std::lround(std::max(0.0, seconds));
  long h = total / 3600, m = (total / 60) % 60, s = total % 60;
  char buf[32];
  if (h > 0)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", h, m, s);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", m, s);
  return buf;
}

}  // namespace vantiro::service
