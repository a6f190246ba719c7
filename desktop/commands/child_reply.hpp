#pragma once
// Waiting for a companion program's reply line: the first standard-output line that is
// not blank after trimming. Standard error, the launcher's errors and the termination
// event are passed over.
#include <chrono>
#include <stop_token>
#include <string>

#include "platform/process.hpp"

namespace vantiro::desktop {

enum class ReplyWait { kReply, kTimedOut, kNoOutput, kStopped };

// `reply` receives the line (decoded as UTF-8 with invalid sequences replaced, trimmed)
// when the answer is kReply. kNoOutput: the program ended without one.
ReplyWait wait_for_reply(ChildProcess& child, std::chrono::steady_clock::time_point deadline,
                         std::stop_token stop, std::string& reply);

inline ReplyWait wait_for_reply(ChildProcess& child, std::chrono::milliseconds timeout,
                                std::stop_token stop, std::string& reply) {
  return wait_for_reply(child, std::chrono::steady_clock::now() + timeout, std::move(stop), reply);
}

}  // namespace vantiro::desktop
