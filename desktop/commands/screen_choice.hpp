#pragma once
// get_screen_status / choose_screen / cancel_choose_screen: on a Wayland desktop the
// recorder cannot pick the screen itself, so the user chooses it ahead in the desktop's
// own dialog (`vantiro-recorder --choose-screen`), and the page asks whether a choice is
// needed (`vantiro-recorder --screen-status`). Each call runs its own short-lived
// recorder; none touches a recording that runs meanwhile.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "commands/command_table.hpp"
#include "platform/process.hpp"

namespace vantiro::desktop {

// The status in a reply line ("not-needed", "chosen" or "not-chosen", passed on to the
// page as it is), or an error naming what came instead.
Result<std::string> parse_screen_status(std::string_view reply);

// The outcome of "--choose-screen" in its reply line: "OK" succeeds; "ERR <text>" fails
// with the text (e.g. "screen sharing was not allowed"); anything else fails with
// "recorder failed: " and the line.
Status parse_choose_reply(std::string_view reply);

// Answered by a choice that cancel() ended.
inline constexpr const char* kScreenChoiceCancelled = "screen choice cancelled";

class ScreenChoice {
 public:
  ScreenChoice(ChildLauncher& launcher, std::chrono::milliseconds status_timeout);
  ~ScreenChoice();
  ScreenChoice(const ScreenChoice&) = delete;
  ScreenChoice& operator=(const ScreenChoice&) = delete;

  // "not-needed", "chosen" or "not-chosen". The recorder gets `status_timeout` to answer
  // (it only looks at a file); one that does not is killed.
  Reply status();

  // Runs the recorder's choice and waits as long as the person takes in the desktop's
  // dialog: there is no time limit, only cancel() and shut_down(). One at a time; a
  // second call while one runs is refused.
  Reply choose();

  // Ends the choice under way (its recorder is killed, which closes the portal's
  // request and its dialog); nothing when none runs. Any thread, never waits.
  Reply cancel();

  // The program is ending: waits give up at once and no recorder is launched any more.
  void shut_down();

 private:
  Result<std::unique_ptr<ChildProcess>> launch(const std::vector<std::string>& args);

  ChildLauncher& launcher_;
  std::chrono::milliseconds status_timeout_;
  std::mutex mutex_;                          // guards what follows and every launch
  bool ending_ = false;                       // shut_down() was called
  std::optional<std::stop_source> choosing_;  // the choice under way, to cancel it
  std::stop_source ending_source_;            // requested by shut_down()
};

}  // namespace vantiro::desktop
