#include "commands/child_reply.hpp"

#include "commands/text.hpp"

namespace vantiro::desktop {

ReplyWait wait_for_reply(ChildProcess& child, std::chrono::steady_clock::time_point deadline,
                         std::stop_token stop, std::string& reply) {
  ChildEvent event;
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
    reply = std::string(trimmed);
    return ReplyWait::kReply;
  }
}

}  // namespace vantiro::desktop
