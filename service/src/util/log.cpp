/*
 * Builds log lines for stdout and the fatal error line for stderr. Each stream's style is worked
 * out at its first use and then kept; write_line() sends finished lines under one mutex shared by
 * both streams. log_style_for() and format_log_line() use none of that kept state, so they can be
 * called with any style or descriptor.
 */
#include "util/log.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "util/files.hpp"

namespace vantiro::service {
namespace {

// The style of each stream, decided once: JOURNAL_STREAM and the descriptors do not change
// while the service runs.
LogStyle stdout_style() {
  static const LogStyle style = log_style_for(STDOUT_FILENO, std::getenv("JOURNAL_STREAM"));
  return style;
}
LogStyle stderr_style() {
  static const LogStyle style = log_style_for(STDERR_FILENO, std::getenv("JOURNAL_STREAM"));
  return style;
}

// A function-local static is built at first use, and thread-safely, so logging does not depend on
// the order in which global objects are initialised.
std::mutex& output_mutex() {
  static std::mutex mutex;
  return mutex;
}

void write_line(std::FILE* stream, const std::string& line) {
  // Held over the write and the flush, so lines from different threads do not mix.
  std::lock_guard lock(output_mutex());
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

template <typename Number>
bool parse_decimal(std::string_view text, Number& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number has to fill the whole text: "12x" stops early and is refused, as are an empty text
  // and a value too large for Number.
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

LogStyle log_style_for(int fd, const char* journal_stream) {
  if (journal_stream == nullptr)
    return LogStyle::kTimestamped;
  const std::string_view value = journal_stream;
  const auto colon = value.find(':');
  unsigned long long device = 0;
  unsigned long long inode = 0;
  if (colon == std::string_view::npos || !parse_decimal(value.substr(0, colon), device) ||
      !parse_decimal(value.substr(colon + 1), inode))
    return LogStyle::kTimestamped;
  // A stream handed on to a program that writes elsewhere keeps the variable: only the
  // descriptor that still is the journal's stream gets the journal's lines.
  struct stat info {};
  if (::fstat(fd, &info) != 0)
    return LogStyle::kTimestamped;
  // Both have to match, since an inode number is unique only within its device: "8:1234" needs
  // st_dev 8 and st_ino 1234.
  return static_cast<unsigned long long>(info.st_dev) == device &&
                 static_cast<unsigned long long>(info.st_ino) == inode
             ? LogStyle::kJournal
             : LogStyle::kTimestamped;
}

std::string format_log_line(LogStyle style, LogPriority priority, std::string_view text,
                            std::string_view timestamp) {
  std::string line;
  if (style == LogStyle::kJournal) {
    // The enum's values are the priority digits themselves: kWarning gives "<4>", directly
    // followed by the text.
    line = "<" + std::to_string(static_cast<int>(priority)) + ">";
  } else {
    line = timestamp;
    line.push_back(' ');
  }
  line.append(text);
  line.push_back('\n');
  return line;
}

void log_line(std::string_view text) {
  log_line(LogPriority::kInfo, text);
}

void log_line(LogPriority priority, std::string_view text) {
  const LogStyle style = stdout_style();
  const std::string timestamp = style == LogStyle::kTimestamped ? utc_timestamp() : std::string();
  write_line(stdout, format_log_line(style, priority, text, timestamp));
}

void report_fatal(std::string_view text) {
  // 3 is the value of LogPriority::kError. Unlike log_line(), this adds no time stamp in either
  // style.
  std::string line = stderr_style() == LogStyle::kJournal ? "<3>" : "";
  line += "vantiro-service: ";
  line.append(text);
  line.push_back('\n');
  write_line(stderr, line);
}

}  // namespace vantiro::service
