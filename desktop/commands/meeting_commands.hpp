#pragma once
// start_recording / stop_recording / get_meeting_state over the meeting record.
#include <ctime>
#include <string>

#include "commands/command_table.hpp"
#include "state/app_state.hpp"

namespace vantiro::desktop {

// "%H:%M:%S" of a broken-down local time.
std::string format_clock_time(const std::tm& local);

Reply start_recording(AppState& state, const std::string& app_name, const std::tm& local_now);
Reply stop_recording(AppState& state);
Reply get_meeting_state(const AppState& state);

}  // namespace vantiro::desktop
