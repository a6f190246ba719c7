/*
 * Turns a child process's event stream into one reply line, and the way that wait ended into
 * either the line or an error text. The outcome and string that wait_for_reply produces are the
 * inputs of reply_or_error.
 */
#include "commands/child_reply.hpp"

#include "commands/text.hpp"

namespace vantiro::desktop {

ReplyWait wait_for_reply(ChildProcess& child, std::chrono::steady_clock::time_point deadline,
                         std::stop_token stop, std::string& reply) {
  ChildEvent event;
  // Each pass uses the same absolute deadline, so skipped events and blank lines do not extend the
  // wait.
  for (;;) {
    switch (child.next_event(deadline, stop, event)) {
      case ChildProcess::Wait::kTimedOut:
        return ReplyWait::kTimedOut;
      case ChildProcess::Wait::kEndOfStream:
        return ReplyWait::kNoOutput;
      case ChildProcess::Wait::kStopped:
        return ReplyWait::kStopped;
      case ChildProcess::Wait::kEvent:
        break;
    }
    if (event.kind != ChildEvent::Kind::kStdoutLine)
      continue;
    std::string line = utf8_lossy(event.text);
    std::string_view trimmed = trim_whitespace(line);
    if (trimmed.empty())
      continue;
    // Written only on this path; the other outcomes leave the caller's string untouched.
    reply = std::string(trimmed);
    return ReplyWait::kReply;
  }
}

Result<std::string> reply_or_error(ReplyWait waited, std::string reply, const NoReplyTexts& texts) {
  switch (waited) {
    case ReplyWait::kReply:
      return reply;
    case ReplyWait::kTimedOut:
      return make_error(std::string(texts.timed_out));
    case ReplyWait::kNoOutput:
      return make_error(std::string(texts.no_output));
    case ReplyWait::kStopped:
      break;
  }
  return make_error(std::string(texts.stopped));
}

}  // namespace vantiro::desktop
