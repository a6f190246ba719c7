#pragma once
// A time within a recording as people read it on a slide or in the notes. Pure; any thread.
#include <string>

namespace vantiro::service {

// "1:05", "1:02:03"; rounded to the second, never negative.
std::string clock_text(double seconds);

}  // namespace vantiro::service
