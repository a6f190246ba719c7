#pragma once
// Waiting for a companion program's reply line: the first standard-output line that is
// not blank after trimming. Standard error, the launcher's errors and the termination
// event are passed over.
#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/process.hpp"
#include "vantiro/result.hpp"

namespace vantiro::desktop {

// Never seen by the page: the answer of a call cut short because the program is ending.
inline constexpr std::string_view kProgramEnding = "the program is ending";

enum class ReplyWait { kReply, kTimedOut, kNoOutput, kStopped };

// `reply` receives the line (decoded as UTF-8 with invalid sequences replaced, trimmed)
// when the answer is kReply. kNoOutput: the program ended without one.
ReplyWait wait_for_reply(ChildProcess& child, std::chrono::steady_clock::time_point deadline,
                         std::stop_token stop, std::string& reply);

inline ReplyWait wait_for_reply(ChildProcess& child, std::chrono::milliseconds timeout,
                                std::stop_token stop, std::string& reply) {
  return wait_for_reply(child, std::chrono::steady_clock::now() + timeout, std::move(stop), reply);
}

// What a command answers when its wait ended without a reply line: each names what it
// waited for when the time ran out.
struct NoReplyTexts {
  std::string_view timed_out;
  std::string_view no_output = "recorder produced no output";
  std::string_view stopped = kProgramEnding;
};

// The reply line when `waited` is kReply; otherwise the text `texts` gives for the outcome.
Result<std::string> reply_or_error(ReplyWait waited, std::string reply, const NoReplyTexts& texts);

}  // namespace vantiro::desktop
