#include "util/log.hpp"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "util/files.hpp"

namespace vantiro::service {

void log_line(std::string_view text) {
  static std::mutex mutex;
  std::string line = utc_timestamp() + " ";
  line.append(text);
  line.push_back('\n');
  std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace vantiro::service
