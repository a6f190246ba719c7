#pragma once
// The service's log: one line per event on stdout, flushed at once. Any thread.
// Never pass a password, API key or token here: the log is meant to be shared.
//
// On a terminal (or a file, a pipe) each line starts with its UTC time stamp. Under
// systemd, whose journal stamps every line itself, a line starts with its priority
// instead ("<3>", "<4>", "<6>", as sd-daemon(3) describes), so that `journalctl -p warning`
// finds the warnings and errors. The journal is recognised as systemd.exec(5) says: the
// JOURNAL_STREAM variable names the device and inode of the stream the line goes to.
#include <string>
#include <string_view>

namespace vantiro::service {

enum class LogPriority { kError = 3, kWarning = 4, kInfo = 6 };

// An event of the service's normal work (a request, a job's progress).
void log_line(std::string_view text);
// kWarning: something went wrong for one request or one job, the service goes on;
// kError: a part of the service itself failed (its store, a worker that does not start).
void log_line(LogPriority priority, std::string_view text);

// The error that ends the program, on stderr as "vantiro-service: TEXT" (with its priority
// when stderr is the journal).
void report_fatal(std::string_view text);

// --- The rule, for tests --------------------------------------------------------------------

enum class LogStyle { kTimestamped, kJournal };

// kJournal when `journal_stream` (JOURNAL_STREAM's value, "DEV:INODE" in decimal; null when
// unset) names the file open on `fd`; kTimestamped otherwise, a malformed value included.
LogStyle log_style_for(int fd, const char* journal_stream);

// The line as written, with its LF. `timestamp` is used by kTimestamped only.
std::string format_log_line(LogStyle style, LogPriority priority, std::string_view text,
                            std::string_view timestamp);

}  // namespace vantiro::service
