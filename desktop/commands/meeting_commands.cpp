/*
 * Starts, stops and reports a recording through the shared meeting record; a start or stop changes
 * its fields inside a single update_meeting call.
 */
#include "commands/meeting_commands.hpp"

#include <array>

namespace vantiro::desktop {

std::string format_clock_time(const std::tm& local) {
  // The text takes 8 characters plus a terminating null, so 16 are enough; strftime's count leaves
  // out the null, and five past nine gives "09:05:00".
  std::array<char, 16> text{};
  std::size_t length = std::strftime(text.data(), text.size(), "%H:%M:%S", &local);
  return std::string(text.data(), length);
}

Reply start_recording(AppState& state, const std::string& app_name, const std::tm& local_now) {
  const std::string start_time = format_clock_time(local_now);
  state.update_meeting([&](MeetingState& meeting) {
    meeting.recording = true;
    meeting.app_name = app_name;
    meeting.start_time = start_time;
    meeting.elapsed_seconds = 0;
  });
  return Json(nullptr);
}

Reply stop_recording(AppState& state) {
  // The start time stays: it tells when the last recording began.
  state.update_meeting([](MeetingState& meeting) {
    meeting.recording = false;
    meeting.app_name.clear();
    meeting.elapsed_seconds = 0;
  });
  return Json(nullptr);
}

Reply get_meeting_state(const AppState& state) {
  return to_json(state.meeting());
}

}  // namespace vantiro::desktop
