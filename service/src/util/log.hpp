#pragma once
// One line per event on stdout, flushed at once, with a UTC time stamp. Any thread.
// Never pass a password, API key or token here: the log is meant to be shared.
#include <string_view>

namespace vantiro::service {

void log_line(std::string_view text);

}  // namespace vantiro::service
