#include "commands/screen_choice.hpp"

#include "commands/child_reply.hpp"
#include "vantiro/recorder_protocol.hpp"

namespace vantiro::desktop {

namespace protocol = recorder_protocol;

namespace {

// A reply quoted in an error text is cut to this many bytes: it may be anything.
constexpr std::size_t kQuotedReply = 200;

std::string quoted(std::string_view reply) {
  return Json(std::string(reply.substr(0, kQuotedReply))).dump();
}

}  // namespace

Result<std::string> parse_screen_status(std::string_view reply) {
  for (const std::string_view known :
       {protocol::kScreenNotNeeded, protocol::kScreenChosen, protocol::kScreenNotChosen}) {
    if (reply == known)
      return std::string(known);
  }
  return make_error("recorder gave an unknown screen status: " + quoted(reply));
}

Status parse_choose_reply(std::string_view reply) {
  if (protocol::is_ok_reply(reply))
    return {};
  const std::string err_prefix = std::string(protocol::kErr) + " ";
  if (reply.starts_with(err_prefix) && reply.size() > err_prefix.size())
    return make_error(std::string(reply.substr(err_prefix.size())));
  return make_error("recorder failed: " + std::string(reply));
}

ScreenChoice::ScreenChoice(ChildLauncher& launcher, std::chrono::milliseconds status_timeout)
    : launcher_(launcher), status_timeout_(status_timeout) {}

ScreenChoice::~ScreenChoice() {
  shut_down();
}

Result<std::unique_ptr<ChildProcess>> ScreenChoice::launch(const std::vector<std::string>& args) {
  // Called with mutex_ held, so that nothing is launched once shut_down() returned.
  if (ending_)
    return make_error(std::string(kProgramEnding));
  return launcher_.launch_with(args);
}

Reply ScreenChoice::status() {
  std::unique_ptr<ChildProcess> child;
  {
    std::lock_guard lock(mutex_);
    auto launched = launch({std::string(protocol::kScreenStatusOption)});
    if (!launched)
      return make_error(launched.error());
    child = std::move(launched).value();
  }
  std::string line;
  const ReplyWait waited =
      wait_for_reply(*child, status_timeout_, ending_source_.get_token(), line);
  if (waited == ReplyWait::kTimedOut)
    child->kill();
  auto reply =
      reply_or_error(waited, std::move(line), {.timed_out = "recorder screen status timeout"});
  if (!reply)
    return make_error(reply.error());
  auto parsed = parse_screen_status(*reply);
  if (!parsed) {
    child->kill();
    return make_error(parsed.error());
  }
  return Json(*parsed);
}

Reply ScreenChoice::choose() {
  std::stop_source cancel;
  std::unique_ptr<ChildProcess> child;
  {
    std::lock_guard lock(mutex_);
    if (choosing_)
      return make_error("the screen is being chosen already");
    auto launched = launch({std::string(protocol::kChooseScreenOption)});
    if (!launched)
      return make_error(launched.error());
    child = std::move(launched).value();
    choosing_ = cancel;
  }

  // The person may take as long as they like in the dialog: the wait is only ever ended
  // by a reply, the recorder's end, a cancel or the program's end.
  constexpr auto kLongWait = std::chrono::hours(1);
  std::string line;
  ReplyWait waited;
  do {
    waited = wait_for_reply(*child, kLongWait, cancel.get_token(), line);
  } while (waited == ReplyWait::kTimedOut);

  bool ending = false;
  {
    std::lock_guard lock(mutex_);
    choosing_.reset();
    ending = ending_;
  }
  // Killing the recorder drops its bus connection; the portal then closes its request and
  // the dialog with it. When the program ends, it goes all the same.
  if (waited == ReplyWait::kStopped)
    child->kill();
  auto reply = reply_or_error(waited, std::move(line),
                              {.timed_out = {},  // no time limit: the wait above never times out
                               .stopped = ending ? kProgramEnding : kScreenChoiceCancelled});
  if (!reply)
    return make_error(reply.error());
  if (Status chosen = parse_choose_reply(*reply); !chosen)
    return make_error(chosen.error());
  return Json(nullptr);
}

Reply ScreenChoice::cancel() {
  std::lock_guard lock(mutex_);
  if (choosing_)
    choosing_->request_stop();
  return Json(nullptr);
}

void ScreenChoice::shut_down() {
  std::lock_guard lock(mutex_);
  ending_ = true;
  ending_source_.request_stop();
  if (choosing_)
    choosing_->request_stop();
}

}  // namespace vantiro::desktop
